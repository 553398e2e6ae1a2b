#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace quorvane {

// How loud a take is: integrated loudness after EBU R128 (LUFS, minus infinity for a take too
// quiet or too short to gate) and the largest sample magnitude (dBFS, minus infinity for silence).
struct TakeLoudness {
    double integrated_lufs = 0;
    double sample_peak_dbfs = 0;
};

// Measures a mono signal block by block as it is written, in one pass (libebur128). Costs a
// K-weighting filter per sample and a few dozen bytes per 100 ms of a take (the gating blocks).
class LoudnessMeter {
public:
    explicit LoudnessMeter(std::int64_t sample_rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(std::span<const double> samples);
    TakeLoudness result() const;

private:
    struct State;  // libebur128's, whose type cannot be declared ahead
    std::unique_ptr<State> state_;
};

}  // namespace quorvane
