/*
 * Runs one libebur128 meter over a mono signal: a failure to set it up or feed it throws, while a
 * figure that cannot be read becomes minus infinity.
 */
#include "loudness.h"

#include "params/error.h"

#include <ebur128.h>

#include <cmath>
#include <string>

namespace quorvane {

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    ~State() {
        if (meter != nullptr) ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(std::int64_t sample_rate) {
    if (sample_rate <= 0 || sample_rate > 2822400)
        throw Error("cannot measure the loudness at " + std::to_string(sample_rate) +
                    " samples per second");
    // The holder exists before the meter, so if the throw below leaves the constructor, ~State
    // finds a null pointer and skips the destroy call.
    state_ = std::make_unique<State>();
    state_->meter = ebur128_init(1, static_cast<unsigned long>(sample_rate),
                                 EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (state_->meter == nullptr) throw Error("not enough memory to measure the loudness");
}

// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(std::span<const double> samples) {
    if (ebur128_add_frames_double(state_->meter, samples.data(), samples.size()) != EBUR128_SUCCESS)
        throw Error("not enough memory to measure the loudness");
}

TakeLoudness LoudnessMeter::result() const {
    TakeLoudness out;
    if (ebur128_loudness_global(state_->meter, &out.integrated_lufs) != EBUR128_SUCCESS)
        out.integrated_lufs = -HUGE_VAL;
    double peak = 0;
    if (ebur128_sample_peak(state_->meter, 0, &peak) != EBUR128_SUCCESS) peak = 0;
    // A peak of 0.5 gives about -6.02 dBFS; zero is kept away from the logarithm.
    out.sample_peak_dbfs = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
    return out;
}

}  // namespace quorvane
