#pragma once

#include "patch_key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane {

// Every patch key described once, as plain data: its default, how it is set, its range or its
// options and what each option stands for, and what the render makes of it. The defaults, the
// label readings, the render plan, the panel's controls and the command line all read this
// table; none of them writes down a range, an option or a meaning of its own.

// What the program itself stores for a key (a loaded card may hold any value there).
enum class ValueKind { whole, text };

// How the panel sets a key: a knob turned over a range, a knob stepped through labels, a switch.
enum class ControlKind { rotary, discrete, switch_ };

// Range of a rotary key; every one is a whole-number knob with step 1.
struct RotaryRange {
    double min_val = 0;
    double max_val = 0;
    double step = 1;
    bool integer = true;
};

// What the labels of a key stand for.
enum class LabelReading {
    none,          // rotary keys: no labels
    listed,        // the number listed beside each; any other value, the default option's number
    whole_number,  // the whole number the label reads as, listed or not
};

// What the render makes of a key's value.
enum class Scaling {
    whole,          // the whole-number reading as it is
    whole_amount,   // the whole-number reading as an amount; 0 or less turns the stage off
    real_times,     // the real reading times `factor`
    meaning,        // the label's meaning as it is
    meaning_times,  // the label's meaning times `factor`
    crush_grid,     // the label's bits as the grid of the bit crush (BIT_CRUSH_READING)
};

struct ParamScale {
    Scaling kind = Scaling::whole;
    double factor = 1;
};

struct ParamInfo {
    PatchKey key;
    std::string_view name;
    ValueKind value_kind;
    ControlKind control;
    std::int64_t default_number;                // whole-number keys
    std::size_t default_option;                 // text keys: the option they start on, by place
    RotaryRange range;                          // rotary keys
    std::span<const std::string_view> options;  // discrete and switch keys, in menu order
    LabelReading reading;
    std::span<const double> meanings;           // listed readings: what options[i] stands for
    ParamScale scale;
    std::string_view unit;  // of what the render makes of the value; empty for a plain number
};

inline constexpr std::array<std::string_view, 3> LOW_MED_HIGH{"LOW", "MED", "HIGH"};
inline constexpr std::array<std::string_view, 3> TAPE_SPEEDS{"HALF", "NORMAL", "DOUBLE"};
inline constexpr std::array<std::string_view, 4> SAMPLE_RATES{"22050", "44100", "48000", "96000"};
inline constexpr std::array<std::string_view, 10> BIT_CRUSH_LABELS{"36", "24", "16", "14", "12",
                                                                   "10", "8",  "6",  "5",  "4"};

// What LOW_MED_HIGH stand for on the two rate switches (hertz) and on the harmonics switch (a
// depth the render turns into hertz), and what TAPE_SPEEDS stand for (a factor on time and pitch).
inline constexpr std::array<double, 3> SWITCH_RATES_HZ{0.003, 0.01, 0.03};
inline constexpr std::array<double, 3> HARMONICS_AMOUNTS{0.15, 0.35, 0.6};
inline constexpr std::array<double, 3> TAPE_FACTORS{0.5, 1.0, 2.0};

// How the render reads a bit-crush label: as a whole number of bits, giving the grid 2^bits with
// bits held to fewest_bits..most_bits; no crush from no_crush_bits on, nor for text that is no
// whole number. The take's file format follows the whole label, compared exactly: the label of no
// crush is written as 32-bit float, the 24-bit one as 24-bit PCM, any other value as 16-bit PCM.
struct BitCrushReading {
    std::int64_t fewest_bits;
    std::int64_t most_bits;
    std::int64_t no_crush_bits;
    std::string_view float_file_label;
    std::string_view pcm24_file_label;
};

inline constexpr BitCrushReading BIT_CRUSH_READING{2, 24, 32, BIT_CRUSH_LABELS[0],
                                                   BIT_CRUSH_LABELS[1]};

// The range of every amount knob.
inline constexpr RotaryRange AMOUNT_RANGE{0, 10};

// Rows of the table, and the scalings they name.
constexpr ParamScale as_whole() { return {Scaling::whole}; }
constexpr ParamScale as_amount() { return {Scaling::whole_amount}; }
constexpr ParamScale real_times(double factor) { return {Scaling::real_times, factor}; }
constexpr ParamScale as_meaning() { return {Scaling::meaning}; }
constexpr ParamScale meaning_times(double factor) { return {Scaling::meaning_times, factor}; }
constexpr ParamScale as_crush_grid() { return {Scaling::crush_grid}; }

constexpr ParamInfo rotary_param(PatchKey key, std::string_view name, std::int64_t default_number,
                                 RotaryRange range, ParamScale scale, std::string_view unit) {
    return {key, name, ValueKind::whole, ControlKind::rotary, default_number, 0, range, {},
            LabelReading::none, {}, scale, unit};
}

// Labels with a number listed beside each.
constexpr ParamInfo listed_param(PatchKey key, std::string_view name, ControlKind control,
                                 std::span<const std::string_view> options,
                                 std::size_t default_option, std::span<const double> meanings,
                                 ParamScale scale, std::string_view unit) {
    return {key, name, ValueKind::text, control, 0, default_option, {}, options,
            LabelReading::listed, meanings, scale, unit};
}

// Labels that are numbers themselves.
constexpr ParamInfo numeric_param(PatchKey key, std::string_view name, ControlKind control,
                                  std::span<const std::string_view> options,
                                  std::size_t default_option, ParamScale scale,
                                  std::string_view unit) {
    return {key, name, ValueKind::text, control, 0, default_option, {}, options,
            LabelReading::whole_number, {}, scale, unit};
}

// The keys in PatchKey order. Rotary defaults are whole numbers; a text key starts on its
// default option, so "44100" and "36" stay text: the panel never stores a sample rate or a
// bit-crush label as a number.
// clang-format off
inline constexpr std::array<ParamInfo, patch_key_count> PARAM_TABLE{{
    rotary_param(PatchKey::base_frequency, "base_frequency", 55, {20, 20000}, as_whole(), "Hz"),
    rotary_param(PatchKey::duration_minutes, "duration_minutes", 2, {1, 20}, as_whole(), "min"),
    rotary_param(PatchKey::num_layers, "num_layers", 2, {1, 5}, as_whole(), ""),
    rotary_param(PatchKey::layer_detune, "layer_detune", 3, AMOUNT_RANGE, real_times(0.15), "Hz"),
    // A layer's gain beside the main tone's 1.
    rotary_param(PatchKey::layer_amp, "layer_amp", 2, AMOUNT_RANGE, real_times(0.05), ""),
    rotary_param(PatchKey::drift_amount, "drift_amount", 2, AMOUNT_RANGE, real_times(0.5), "Hz"),
    rotary_param(PatchKey::osc_amount, "osc_amount", 5, AMOUNT_RANGE, real_times(0.25), "Hz"),
    // The chance that a sample glitches, and the largest glitch as a share of full scale.
    rotary_param(PatchKey::glitch_chance, "glitch_chance", 2, AMOUNT_RANGE, real_times(0.001), ""),
    rotary_param(PatchKey::glitch_amount, "glitch_amount", 2, AMOUNT_RANGE, real_times(0.02), ""),
    rotary_param(PatchKey::random_drift, "random_drift", 2, AMOUNT_RANGE, real_times(0.0025), "Hz"),
    rotary_param(PatchKey::saturation, "saturation", 0, AMOUNT_RANGE, as_amount(), ""),
    rotary_param(PatchKey::dropouts, "dropouts", 0, AMOUNT_RANGE, as_amount(), ""),
    listed_param(PatchKey::osc_rate_switch, "osc_rate_switch", ControlKind::switch_,
                 LOW_MED_HIGH, 1, SWITCH_RATES_HZ, as_meaning(), "Hz"),
    listed_param(PatchKey::fm_rate_switch, "fm_rate_switch", ControlKind::switch_,
                 LOW_MED_HIGH, 1, SWITCH_RATES_HZ, as_meaning(), "Hz"),
    listed_param(PatchKey::harmonics_switch, "harmonics_switch", ControlKind::switch_,
                 LOW_MED_HIGH, 1, HARMONICS_AMOUNTS, meaning_times(1.5), "Hz"),
    listed_param(PatchKey::tape_speed_switch, "tape_speed_switch", ControlKind::switch_,
                 TAPE_SPEEDS, 1, TAPE_FACTORS, as_meaning(), ""),
    // Read as samples per second: any rate a WAV file takes renders, listed or not.
    numeric_param(PatchKey::sample_rate_switch, "sample_rate_switch", ControlKind::switch_,
                  SAMPLE_RATES, 1, as_whole(), "Hz"),
    numeric_param(PatchKey::bit_depth, "bit_depth", ControlKind::discrete,
                  BIT_CRUSH_LABELS, 0, as_crush_grid(), "bits"),
}};
// clang-format on

constexpr const ParamInfo& param_info(PatchKey key) { return PARAM_TABLE[key_index(key)]; }

constexpr bool keys_in_order() {
    for (std::size_t i = 0; i < PARAM_TABLE.size(); ++i) {
        if (key_index(PARAM_TABLE[i].key) != i) return false;
    }
    return true;
}
static_assert(keys_in_order(), "PARAM_TABLE lists the keys in PatchKey order");

// The label a text key starts on.
constexpr std::string_view default_label(const ParamInfo& param) {
    return param.options[param.default_option];
}

// What a label of a key with listed meanings stands for: the meaning of the option whose label is
// exactly `label`, case included, else the default option's. Throws Error for a key whose labels
// have no listed meanings.
double listed_meaning(PatchKey key, std::string_view label);

}  // namespace quorvane
