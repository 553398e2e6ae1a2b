#pragma once

#include "params/param_set.h"
#include "take_value/sample_format.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// Everything a render needs, read from the parameter set once, before any sample is made. Values
// named after a patch key hold the key's reading after scaling (layer_amp is a gain, not 0 to 10).
struct RenderPlan {
    std::int64_t sr = 0;
    double tape_speed = 1.0;
    std::int64_t duration_minutes = 0;
    std::int64_t base_frequency = 0;
    double drift_amount_hz = 0;
    double osc_depth_hz = 0;
    double osc_rate_hz = 0;
    double fm_rate_hz = 0;
    double fm_depth_hz = 0;
    double layer_detune_hz = 0;
    double layer_amp = 0;
    std::int64_t num_layers = 0;
    double glitch_chance = 0;
    double glitch_amount = 0;
    double random_drift_amount = 0;
    std::int64_t saturation = 0;
    std::optional<double> crush_levels;  // nothing: no crush
    std::int64_t dropouts = 0;
    SampleFormat format = SampleFormat::float32;

    double duration_seconds = 0;  // D = minutes * 60 / tape factor
    double pitch_speed = 1.0;     // P, the tape factor again
    std::int64_t total_samples = 0;

    bool glitches() const { return glitch_chance > 0 && glitch_amount > 0; }
    std::int64_t layer_count() const { return num_layers > 0 ? num_layers : 0; }
};

// The largest amount of layer work a render takes on: layers times samples. Beyond it (about
// 10^11 sine evaluations, hours of work) the layer count can only be a mistake, such as a huge
// number on a patch card, and the render is refused instead of running for ever.
inline constexpr double max_layer_samples = 1e11;

// Reads and checks the parameter set. Throws Error with a readable text for a value the readings
// reject, a sample rate below 1, an empty or negative sample count, a render too large for a WAV
// file, and an absurd layer count.
RenderPlan plan_render(const ParamSet& params);

// Checks a stereo width for a take of this plan: a number from 0 to 100, and two channels that
// still fit a WAV file. Throws Error with a readable text otherwise.
void check_stereo_take(const RenderPlan& plan, double width);

// The file's sample format for a bit-crush label, as BIT_CRUSH_READING gives it: the label of no
// crush 32-bit float, the 24-bit one 24-bit PCM, anything else 16-bit PCM. A whole number counts
// in its decimal writing; any other value that is not text as the empty label.
SampleFormat sample_format_for(const Value& depth_label);

}  // namespace quorvane
