/*
 * Turns a parameter set into the RenderPlan a render works from, or throws an Error that says why
 * it cannot be rendered. plan_render reads the settings through small helpers that tie each key to
 * its scaling in PARAM_TABLE, derives the length from duration and tape speed, and checks that
 * length before it becomes a whole number. The order of the steps decides which error is reported
 * when several settings are wrong. check_stereo_take repeats the size check on a finished plan for
 * a take of two channels.
 */
#include "render_plan.h"

#include "take_value/take_stereo.h"

#include "damage_stages.h"

#include "base/error.h"
#include "params/labels.h"
#include "params/param_table.h"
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

// The render reads each key as PARAM_TABLE scales it: a key whose scaling changes there no
// longer compiles here until the plan reads it the new way.
constexpr bool scaled_as(PatchKey key, Scaling kind) { return param_info(key).scale.kind == kind; }

// The real reading times the table's factor: one multiply, so every sample stays as it was.
template <PatchKey key>
double real_scaled(const ParamSet& params) {
    static_assert(scaled_as(key, Scaling::real_times));
    return real(params, key) * param_info(key).scale.factor;
}

// For a key whose setting the caller has already turned into a number: only the table's factor is
// applied here.
template <PatchKey key>
double meaning_scaled(double meaning) {
    static_assert(scaled_as(key, Scaling::meaning_times));
    return meaning * param_info(key).scale.factor;
}

// plan_render reads these keys without a factor from the table, so a changed scaling would go
// unnoticed where they are read; these checks stop the build instead.
static_assert(scaled_as(PatchKey::sample_rate_switch, Scaling::whole) &&
              scaled_as(PatchKey::duration_minutes, Scaling::whole) &&
              scaled_as(PatchKey::base_frequency, Scaling::whole) &&
              scaled_as(PatchKey::num_layers, Scaling::whole) &&
              scaled_as(PatchKey::saturation, Scaling::whole_amount) &&
              scaled_as(PatchKey::dropouts, Scaling::whole_amount));
static_assert(scaled_as(PatchKey::tape_speed_switch, Scaling::meaning) &&
              scaled_as(PatchKey::osc_rate_switch, Scaling::meaning) &&
              scaled_as(PatchKey::fm_rate_switch, Scaling::meaning));
static_assert(scaled_as(PatchKey::bit_depth, Scaling::crush_grid));

std::string seconds_text(double seconds) {
    return shortest_real_text(seconds) + " s";
}

std::string gib_text(double bytes) {
    // Rounded up to whole GiB, so the size in the message is never below what is needed: 4.2 shows
    // as 5.
    return std::to_string(static_cast<long long>(std::ceil(bytes / 1073741824.0)));
}

// A take's sample data must fit a WAV file's 32-bit sizes, for every one of its channels.
void check_take_data(const RenderPlan& p, double frames, int channels) {
    // Worked out in floating point, where a huge frame count cannot overflow as it could in a
    // whole number.
    const double bytes = frames * static_cast<double>(channels) *
                         static_cast<double>(bytes_per_sample(p.format));
    // Written as a negated comparison so that a size that is not a number fails too; an infinite
    // one fails in any case.
    if (!(bytes <= static_cast<double>(max_take_data_bytes)))
        throw Error(std::string(channels == 2 ? "The stereo render" : "The render") +
                    " is too long for a WAV file: " + seconds_text(p.duration_seconds) + " at " +
                    std::to_string(p.sr) + " samples per second would need about " +
                    gib_text(bytes) + " GiB of sample data, and a WAV file holds at most 4 GiB.");
}

}  // namespace

void check_stereo_take(const RenderPlan& plan, double width) {
    check_stereo_width(width);
    // plan_render has already checked the size for one channel. A second channel doubles the
    // bytes, so a plan that passed there can still fail here.
    if (stereo_channels(width) == 2)
        check_take_data(plan, static_cast<double>(plan.total_samples), 2);
}

SampleFormat sample_format_for(const Value& depth_label) {
    std::string label;
    // The label may be held as text or as a whole number; both are brought to text so that one
    // comparison serves.
    if (depth_label.is_text())
        label = depth_label.as_text();
    else if (depth_label.is_whole())
        label = depth_label.as_whole().text();
    if (label == BIT_CRUSH_READING.float_file_label) return SampleFormat::float32;
    if (label == BIT_CRUSH_READING.pcm24_file_label) return SampleFormat::pcm24;
    // Any label that matches neither of the two above ends here, with no error.
    return SampleFormat::pcm16;
}

RenderPlan plan_render(const ParamSet& params) {
    RenderPlan p;
    p.sr = whole(params, PatchKey::sample_rate_switch);
    p.tape_speed = tape_speed_factor(params[PatchKey::tape_speed_switch]);
    p.duration_minutes = whole(params, PatchKey::duration_minutes);
    p.base_frequency = whole(params, PatchKey::base_frequency);
    p.drift_amount_hz = real_scaled<PatchKey::drift_amount>(params);
    p.osc_depth_hz = real_scaled<PatchKey::osc_amount>(params);
    p.osc_rate_hz = switch_rate(params[PatchKey::osc_rate_switch]);
    p.fm_rate_hz = switch_rate(params[PatchKey::fm_rate_switch]);
    p.fm_depth_hz = meaning_scaled<PatchKey::harmonics_switch>(
        harmonics_amount(params[PatchKey::harmonics_switch]));
    p.layer_detune_hz = real_scaled<PatchKey::layer_detune>(params);
    p.layer_amp = real_scaled<PatchKey::layer_amp>(params);
    p.num_layers = whole(params, PatchKey::num_layers);
    p.glitch_chance = real_scaled<PatchKey::glitch_chance>(params);
    p.glitch_amount = real_scaled<PatchKey::glitch_amount>(params);
    p.random_drift_amount = real_scaled<PatchKey::random_drift>(params);
    // Read ahead of the other use of bit_depth, the crush levels below, because the size check
    // needs the bytes per sample.
    p.format = sample_format_for(params[PatchKey::bit_depth]);

    // The tape factor changes length and pitch together: 10 minutes at a factor of 0.5 last 1200
    // seconds, and pitch_speed is 0.5 as well.
    p.duration_seconds = (static_cast<double>(p.duration_minutes) * 60.0) / p.tape_speed;
    p.pitch_speed = p.tape_speed;

    // A WAV file and libsndfile take a positive rate that fits in an int. (A negative rate times
    // a negative duration would even give a positive sample count.)
    if (p.sr < 1 || p.sr > 2147483647)
        throw Error("The sample rate " + std::to_string(p.sr) +
                    " cannot be rendered: it must be a whole number from 1 to 2147483647.");
    // A fraction of a sample is dropped: 1 minute at 44100 samples per second and a factor of 1.1
    // gives 2405454.5, so 2405454. The count stays a double until the checks are through, as it
    // may be infinite or not a number; both pass the next two tests and are stopped by
    // check_take_data.
    const double samples = std::trunc(static_cast<double>(p.sr) * p.duration_seconds);
    if (samples < 0)
        throw Error("The render would have a negative length (" + seconds_text(p.duration_seconds) +
                    "): the duration must not be negative.");
    if (samples == 0)
        throw Error("The render would be empty: " + seconds_text(p.duration_seconds) + " at " +
                    std::to_string(p.sr) + " samples per second give no sample.");
    check_take_data(p, samples, 1);
    // The size check has bounded the count by now, so the conversion to a whole number cannot
    // overflow.
    p.total_samples = static_cast<std::int64_t>(samples);
    // Limits layers times samples, not layers alone, so a shorter take may have more layers. The
    // message divides the same limit by the samples and drops the fraction, so the number it
    // suggests stays within the limit.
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
