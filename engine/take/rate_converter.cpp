#include "rate_converter.h"

#include "base/error.h"

#include <soxr.h>

#include <string>

namespace quorvane {
namespace {

// Frames out per call into libsoxr: 256 KiB of stereo samples.
constexpr std::size_t run_frames = 16384;

[[noreturn]] void failed(soxr_error_t error) {
    throw Error(std::string("The take could not be resampled (libsoxr: ") + error + ").");
}

}  // namespace

RateConverter::RateConverter(std::int64_t from_rate, std::int64_t to_rate, int channels)
    : channels_(channels), converted_(run_frames * static_cast<std::size_t>(channels)) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the flow's writing thread runs it, beside the render on every other core.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    resampler_ = soxr_create(static_cast<double>(from_rate), static_cast<double>(to_rate),
                             static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
    if (error != nullptr) failed(error);
}

RateConverter::~RateConverter() { soxr_delete(resampler_); }

void RateConverter::convert(std::span<const double> samples, const Out& out) {
    run(samples.data(), samples.size() / static_cast<std::size_t>(channels_), out);
}

void RateConverter::finish(const Out& out) { run(nullptr, 0, out); }

void RateConverter::run(const double* in, std::size_t frames, const Out& out) {
    const auto ch = static_cast<std::size_t>(channels_);
    std::size_t used = 0;
    for (;;) {
        std::size_t taken = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(resampler_, in == nullptr ? nullptr : in + used * ch, frames - used,
                         &taken, converted_.data(), run_frames, &made);
        if (error != nullptr) failed(error);
        used += taken;
        if (made > 0) out(std::span<const double>(converted_.data(), made * ch));
        // Input left, or a full run out (there may be more): again. At the end, until dry.
        if (used < frames || made == run_frames) continue;
        if (in == nullptr && made > 0) continue;
        return;
    }
}

}  // namespace quorvane
