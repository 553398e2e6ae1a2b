#pragma once

#include "flac_output.h"
#include "flow/take_sink.h"
#include "pipeline/ring_worker.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

template <class T>
class StretchWork;

// The take's FLAC file as a sink of the take flow: a FlacOutput opened when the take begins (so
// that a folder that is missing or not writable, or a rate FLAC cannot hold, fails before any
// work), recording the take's recipe. Each block is rounded to whole numbers ahead, on the thread
// that made it, into a stretch of the take, and packed for the stream's MD5; threads of the
// sink's own compress the stretches, many at once, and write them in order, so that compressing
// runs beside the making of the drone on the cores it leaves. The MD5 sums the blocks as the flow
// writes them, in order, on a thread of its own. Put in place at finish, and gone without a trace
// when abandoned.
class FlacSink : public TakeSink {
public:
    // `patch_card`: as WavSink takes it.
    FlacSink(std::string path, std::string patch_card);
    ~FlacSink() override;

    void begin(const TakeFormat& format) override;
    std::size_t ahead_bytes(std::size_t samples) const override {
        return output_->checksum_bytes(samples);
    }
    void ahead(std::int64_t first, std::span<const double> block,
               std::span<std::byte> room) const override;
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override;
    void finish() override;
    void abandon() noexcept override;

    // The file is complete and in place.
    bool committed() const { return committed_; }

private:
    std::string path_;
    std::string patch_card_;
    int channels_ = 1;
    std::int64_t total_ = 0;    // frames
    std::int64_t written_ = 0;  // frames
    std::optional<FlacOutput> output_;
    std::vector<FlacStretch> compressed_;  // each until its turn to be written
    // The stream's MD5 on a thread of its own, the blocks' bytes fed in order through a ring: a
    // chain that, on the flow's writing thread, would wait for the wake-ups of every block.
    std::unique_ptr<RingWorker<std::byte>> checksum_;
    // The compressing threads: a failure there (a full disk) reaches the flow at its next block
    // or at finish. Stopped before output_ goes.
    std::unique_ptr<StretchWork<std::int32_t>> work_;
    bool committed_ = false;
};

}  // namespace quorvane
