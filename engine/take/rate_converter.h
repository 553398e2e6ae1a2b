#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct soxr;

namespace quorvane {

// A stream of interleaved frames taken from one rate to another by libsoxr (its high quality,
// 20-bit, on the calling thread), block by block as they come, holding only its filter's reach of
// them: the stream's delay is taken out, so the frames come out aligned with the ones that went
// in, and a take of N frames gives about N * to / from. Throws Error when libsoxr fails.
class RateConverter {
public:
    // Frames handed on: `channels` samples each, valid only during the call.
    using Out = std::function<void(std::span<const double>)>;

    RateConverter(std::int64_t from_rate, std::int64_t to_rate, int channels);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Takes `samples` (whole frames) in and hands on whatever converted frames are ready.
    void convert(std::span<const double> samples, const Out& out);
    // After the last frames: hands on the rest.
    void finish(const Out& out);

private:
    void run(const double* in, std::size_t frames, const Out& out);

    soxr* resampler_ = nullptr;
    int channels_;
    std::vector<double> converted_;  // one run of frames out, reused
};

}  // namespace quorvane
