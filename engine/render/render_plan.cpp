#include "render_plan.h"

#include "take_value/take_stereo.h"

#include "damage_stages.h"

#include "base/error.h"
#include "params/labels.h"
#include "base/number_text.h"
#include "params/readings.h"
#include "take_value/take_stereo.h"

#include <cmath>
#include <string>

namespace quorvane {
namespace {

std::int64_t whole(const ParamSet& params, PatchKey key) {
    return whole_number_reading(params[key], patch_key_name(key));
}

double real(const ParamSet& params, PatchKey key) {
    return real_reading(params[key], patch_key_name(key));
}

std::string seconds_text(double seconds) {
    return shortest_real_text(seconds) + " s";
}

std::string gib_text(double bytes) {
    return std::to_string(static_cast<long long>(std::ceil(bytes / 1073741824.0)));
}

// A take's sample data must fit a WAV file's 32-bit sizes, for every one of its channels.
void check_take_data(const RenderPlan& p, double frames, int channels) {
    const double bytes = frames * static_cast<double>(channels) *
                         static_cast<double>(bytes_per_sample(p.format));
    if (!(bytes <= static_cast<double>(max_take_data_bytes)))
        throw Error(std::string(channels == 2 ? "The stereo render" : "The render") +
                    " is too long for a WAV file: " + seconds_text(p.duration_seconds) + " at " +
                    std::to_string(p.sr) + " samples per second would need about " +
                    gib_text(bytes) + " GiB of sample data, and a WAV file holds at most 4 GiB.");
}

}  // namespace

void check_stereo_take(const RenderPlan& plan, double width) {
    check_stereo_width(width);
    if (stereo_channels(width) == 2)
        check_take_data(plan, static_cast<double>(plan.total_samples), 2);
}

SampleFormat sample_format_for(const Value& depth_label) {
    std::string label;
    if (depth_label.is_text())
        label = depth_label.as_text();
    else if (depth_label.is_whole())
        label = depth_label.as_whole().text();
    if (label == "36") return SampleFormat::float32;
    if (label == "24") return SampleFormat::pcm24;
    return SampleFormat::pcm16;
}

RenderPlan plan_render(const ParamSet& params) {
    RenderPlan p;
    p.sr = whole(params, PatchKey::sample_rate_switch);
    p.tape_speed = tape_speed_factor(params[PatchKey::tape_speed_switch]);
    p.duration_minutes = whole(params, PatchKey::duration_minutes);
    p.base_frequency = whole(params, PatchKey::base_frequency);
    p.drift_amount_hz = real(params, PatchKey::drift_amount) * 0.5;
    p.osc_depth_hz = real(params, PatchKey::osc_amount) * 0.25;
    p.osc_rate_hz = switch_rate(params[PatchKey::osc_rate_switch]);
    p.fm_rate_hz = switch_rate(params[PatchKey::fm_rate_switch]);
    p.fm_depth_hz = harmonics_amount(params[PatchKey::harmonics_switch]) * 1.5;
    p.layer_detune_hz = real(params, PatchKey::layer_detune) * 0.15;
    p.layer_amp = real(params, PatchKey::layer_amp) * 0.05;
    p.num_layers = whole(params, PatchKey::num_layers);
    p.glitch_chance = real(params, PatchKey::glitch_chance) * 0.001;
    p.glitch_amount = real(params, PatchKey::glitch_amount) * 0.02;
    p.random_drift_amount = real(params, PatchKey::random_drift) * 0.0025;
    p.format = sample_format_for(params[PatchKey::bit_depth]);

    p.duration_seconds = (static_cast<double>(p.duration_minutes) * 60.0) / p.tape_speed;
    p.pitch_speed = p.tape_speed;

    // A WAV file and libsndfile take a positive rate that fits in an int. (A negative rate times
    // a negative duration would even give a positive sample count.)
    if (p.sr < 1 || p.sr > 2147483647)
        throw Error("The sample rate " + std::to_string(p.sr) +
                    " cannot be rendered: it must be a whole number from 1 to 2147483647.");
    const double samples = std::trunc(static_cast<double>(p.sr) * p.duration_seconds);
    if (samples < 0)
        throw Error("The render would have a negative length (" + seconds_text(p.duration_seconds) +
                    "): the duration must not be negative.");
    if (samples == 0)
        throw Error("The render would be empty: " + seconds_text(p.duration_seconds) + " at " +
                    std::to_string(p.sr) + " samples per second give no sample.");
    check_take_data(p, samples, 1);
    p.total_samples = static_cast<std::int64_t>(samples);
    if (static_cast<double>(p.layer_count()) * samples > max_layer_samples)
        throw Error(
            "The layer count is far too large for this render: it could never finish. "
            "At " +
            std::to_string(p.total_samples) + " samples, use at most " +
            std::to_string(static_cast<long long>(max_layer_samples / samples)) + " layers.");

    // The damage stages read their settings only once the signal exists, so a sample count
    // that fails is reported before any of these.
    p.saturation = whole(params, PatchKey::saturation);
    p.crush_levels = bitcrush_levels(params[PatchKey::bit_depth]);
    p.dropouts = whole(params, PatchKey::dropouts);
    return p;
}

}  // namespace quorvane
