#pragma once

#include "flac_output.h"
#include "flow/take_sink.h"
#include "pipeline/ring_worker.h"

#include <memory>
#include <optional>
#include <string>

namespace quorvane {

// The take's FLAC file as a sink of the take flow: a FlacOutput opened when the take begins (so
// that a folder that is missing or not writable, or a rate FLAC cannot hold, fails before any
// work), recording the take's recipe; each block rounded to whole numbers ahead, on the thread
// that made it, and compressed on a thread of its own, fed through a ring, so that compressing
// runs beside the making of the drone instead of holding up the flow's writing thread (which
// makes blocks too). Put in place at finish, and gone without a trace when abandoned.
class FlacSink : public TakeSink {
public:
    // `patch_card`: as WavSink takes it.
    FlacSink(std::string path, std::string patch_card);
    ~FlacSink() override;

    void begin(const TakeFormat& format) override;
    std::size_t ahead_bytes(std::size_t samples) const override {
        return FlacOutput::encoded_bytes(samples);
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
    std::optional<FlacOutput> output_;
    // The encoder's thread: a failure there (a full disk) reaches the flow at its next write or
    // at finish. Stopped before output_ goes.
    std::unique_ptr<RingWorker<std::int32_t>> encoder_;
    bool committed_ = false;
};

}  // namespace quorvane
