#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quorvane {

// How loud a take is: integrated loudness after EBU R128 (LUFS; minus infinity for a take too
// quiet or too short to gate, not a number when it could not be measured) and the largest sample
// magnitude (dBFS, minus infinity for silence).
struct TakeLoudness {
    double integrated_lufs = 0;
    double sample_peak_dbfs = 0;
};

// Below this rate the K-weighting's shelf (1.68 kHz) comes too near half the rate for libebur128's
// filter design to hold (it gives infinities from about 3 kHz down, and corrupts its memory at 16
// and 17 samples per second). The panel's rates all lie above it.
inline constexpr std::int64_t min_loudness_rate = 8000;

// Measures a signal of one or two channels block by block as it is written, in one pass
// (libebur128 for the loudness, whose default map takes two channels as left and right, each
// weighted 1, and sums their power); the peak is the largest magnitude on either side. Two-channel
// blocks come interleaved, left first, in whole frames. Costs a K-weighting filter per sample and
// a few dozen bytes per 100 ms of a take (the gating blocks). A measurement never fails a render:
// below min_loudness_rate or without memory for it, the loudness is left unmeasured; the peak is
// always measured.
class LoudnessMeter {
public:
    explicit LoudnessMeter(std::int64_t sample_rate, int channels = 1);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(std::span<const double> samples);
    TakeLoudness result() const;

private:
    struct State;  // libebur128's, whose type cannot be declared ahead
    std::unique_ptr<State> state_;
    std::size_t channels_;
    double peak_ = 0;
};

}  // namespace quorvane
