/*
 * Takes the peak of each block itself and leaves the loudness to libebur128. A null meter is the
 * one sign of unmeasured loudness: an unsuitable rate, a failed init and a failed add all end
 * there, while the peak carries on.
 */
#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;  // none once the loudness cannot be measured
    ~State() { drop(); }
    void drop() {
        // ebur128_destroy also nulls the pointer, so the destructor may call drop again after a
        // failed add.
        if (meter != nullptr) ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(std::int64_t sample_rate, int channels)
    : state_(std::make_unique<State>()), channels_(static_cast<std::size_t>(channels)) {
    if (sample_rate >= min_loudness_rate && sample_rate <= std::numeric_limits<long>::max())
        state_->meter = ebur128_init(static_cast<unsigned>(channels),
                                     static_cast<unsigned long>(sample_rate), EBUR128_MODE_I);
}

// Defined here because unique_ptr needs the complete State to delete it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(std::span<const double> samples) {
    for (double x : samples) peak_ = std::max(peak_, std::fabs(x));
    if (state_->meter != nullptr &&
        ebur128_add_frames_double(state_->meter, samples.data(), samples.size() / channels_) !=
            EBUR128_SUCCESS)
        state_->drop();
}

TakeLoudness LoudnessMeter::result() const {
    TakeLoudness out;
    if (state_->meter == nullptr ||
        ebur128_loudness_global(state_->meter, &out.integrated_lufs) != EBUR128_SUCCESS)
        out.integrated_lufs = std::numeric_limits<double>::quiet_NaN();
    // A peak of 0.5 gives about -6.02 dBFS.
    out.sample_peak_dbfs = peak_ > 0 ? 20 * std::log10(peak_) : -HUGE_VAL;
    return out;
}

}  // namespace quorvane
