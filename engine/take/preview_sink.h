#pragma once

#include "flow/take_sink.h"
#include "preview_output.h"
#include "rate_converter.h"

#include <optional>
#include <string>

namespace quorvane {

// A lossy preview of the take (Ogg Vorbis, Ogg Opus or MP3) as a sink of the take flow: a
// PreviewOutput opened when the take begins (so that a folder that is missing or not writable
// fails before any work), recording the take's recipe. The encoder takes each block in write, in
// order, and holds only what it needs of the stream, never the whole take; a take made at a rate
// the preview cannot hold (preview_format.h) is resampled to the preview's on the way, as a
// stream too. Put in place at finish, and gone without a trace when abandoned.
class PreviewSink : public TakeSink {
public:
    // `patch_card`: as WavSink takes it. `quality`: from 0 to 1; nothing, the container's
    // default (preview_format.h).
    PreviewSink(std::string path, std::string patch_card, TakeContainer container,
                std::optional<double> quality);

    void begin(const TakeFormat& format) override;
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override;
    void finish() override;
    void abandon() noexcept override;

private:
    std::string path_;
    std::string patch_card_;
    TakeContainer container_;
    double quality_;
    int channels_ = 1;
    std::int64_t total_ = 0;    // frames
    std::int64_t written_ = 0;  // frames
    std::optional<PreviewOutput> output_;
    std::optional<RateConverter> converter_;  // when the preview's rate is not the take's
};

}  // namespace quorvane
