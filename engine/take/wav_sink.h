#pragma once

#include "flow/take_sink.h"
#include "wav_output.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// The take's file as a sink of the take flow: a WavOutput opened when the take begins (so that a
// folder that is missing or not writable fails before any work), recording the take's recipe;
// each block converted to the file's format ahead, on the thread that made it, so that the
// writing thread only copies; put in place at finish, and gone without a trace when abandoned.
class WavSink : public TakeSink {
public:
    // `patch_card`: the patch as its card is written, recorded with the seed, the ends and the
    // stereo width so that the take can be loaded and made again; empty: the file records no
    // patch. A take of more sample data than `wav_limit_bytes`, as its length in begin gives it
    // (a single take or a whole piece), is written as RF64 (wav_output.h).
    WavSink(std::string path, std::string patch_card,
            std::uint64_t wav_limit_bytes = max_wav_data_bytes);

    void begin(const TakeFormat& format) override;
    std::size_t ahead_bytes(std::size_t samples) const override {
        return WavOutput::encoded_bytes(samples);
    }
    void ahead(std::int64_t first, std::span<const double> block,
               std::span<std::byte> room) const override;
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override;
    void finish() override;
    void abandon() noexcept override { output_.reset(); }

    // The file is complete and in place.
    bool committed() const { return committed_; }

private:
    std::string path_;
    std::string patch_card_;
    std::uint64_t wav_limit_bytes_;
    std::optional<WavOutput> output_;
    bool committed_ = false;
};

}  // namespace quorvane
