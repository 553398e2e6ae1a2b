#pragma once

#include "params/param_set.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::controls {

// The panel's eighteen controls as data: the panel builds its widgets from this table, the card
// loader and the command line normalise values with it. Nothing else repeats a range or an option.

enum class ControlKind { rotary, discrete, switch_ };

enum class Group : std::size_t { osc_a, osc_b, drift, damage, output };

struct GroupInfo {
    Group group;
    std::string_view caption;  // "OSC A", ...
};

inline constexpr std::array<GroupInfo, 5> GROUPS{{
    {Group::osc_a, "OSC A"},
    {Group::osc_b, "OSC B"},
    {Group::drift, "DRIFT"},
    {Group::damage, "DAMAGE"},
    {Group::output, "OUTPUT"},
}};

// Range of a rotary knob. The panel's knobs are all whole-number knobs with step 1.
struct RotaryRange {
    double min_val = 0;
    double max_val = 0;
    double step = 1;
    bool integer = true;
};

struct ControlInfo {
    PatchKey key;
    ControlKind kind;
    Group group;
    std::string_view caption;
    RotaryRange range;                          // rotary knobs only
    std::span<const std::string_view> options;  // discrete knob and switches, in menu order
    std::string_view variable;                  // switches only: "osc_rate_var", ...
};

inline constexpr std::array<std::string_view, 3> LOW_MED_HIGH{"LOW", "MED", "HIGH"};
inline constexpr std::array<std::string_view, 3> TAPE_SPEEDS{"HALF", "NORMAL", "DOUBLE"};
inline constexpr std::array<std::string_view, 4> SAMPLE_RATES{"22050", "44100", "48000", "96000"};
inline constexpr std::array<std::string_view, 10> BIT_CRUSH_LABELS{"36", "24", "16", "14", "12",
                                                                   "10", "8",  "6",  "5",  "4"};

// The controls in build order, which within a group is their order from top to bottom. Note that
// in OSC B the harmonics switch stands above the fm rate switch.
// clang-format off
inline constexpr std::array<ControlInfo, 18> CONTROL_TABLE{{
    {PatchKey::base_frequency, ControlKind::rotary, Group::osc_a, "base frequency", {20, 20000}, {}, {}},
    {PatchKey::osc_amount, ControlKind::rotary, Group::osc_a, "osc amount", {0, 10}, {}, {}},
    {PatchKey::osc_rate_switch, ControlKind::switch_, Group::osc_a, "osc rate", {}, LOW_MED_HIGH, "osc_rate_var"},
    {PatchKey::num_layers, ControlKind::rotary, Group::osc_b, "layers", {1, 5}, {}, {}},
    {PatchKey::layer_detune, ControlKind::rotary, Group::osc_b, "detune", {0, 10}, {}, {}},
    {PatchKey::layer_amp, ControlKind::rotary, Group::osc_b, "layer amp", {0, 10}, {}, {}},
    {PatchKey::harmonics_switch, ControlKind::switch_, Group::osc_b, "harmonics", {}, LOW_MED_HIGH, "harmonics_var"},
    {PatchKey::fm_rate_switch, ControlKind::switch_, Group::osc_b, "fm rate", {}, LOW_MED_HIGH, "fm_rate_var"},
    {PatchKey::drift_amount, ControlKind::rotary, Group::drift, "drift", {0, 10}, {}, {}},
    {PatchKey::random_drift, ControlKind::rotary, Group::drift, "random drift", {0, 10}, {}, {}},
    {PatchKey::glitch_chance, ControlKind::rotary, Group::drift, "glitch rate", {0, 10}, {}, {}},
    {PatchKey::glitch_amount, ControlKind::rotary, Group::drift, "glitch amount", {0, 10}, {}, {}},
    {PatchKey::bit_depth, ControlKind::discrete, Group::damage, "bit crush", {}, BIT_CRUSH_LABELS, {}},
    {PatchKey::saturation, ControlKind::rotary, Group::damage, "saturation", {0, 10}, {}, {}},
    {PatchKey::dropouts, ControlKind::rotary, Group::damage, "dropouts", {0, 10}, {}, {}},
    {PatchKey::duration_minutes, ControlKind::rotary, Group::output, "minutes", {1, 20}, {}, {}},
    {PatchKey::tape_speed_switch, ControlKind::switch_, Group::output, "tape speed", {}, TAPE_SPEEDS, "tape_speed_var"},
    {PatchKey::sample_rate_switch, ControlKind::switch_, Group::output, "sample rate", {}, SAMPLE_RATES, "sample_rate_var"},
}};
// clang-format on

// The control of a patch key (every key has exactly one).
const ControlInfo& control_for(PatchKey key);

// The thirteen knobs (rotary and discrete) in build order: the order of the knob registry, in
// which a loaded card sets them.
inline constexpr std::size_t knob_count = 13;
std::array<PatchKey, knob_count> knob_registry_order();

// The five switch keys in the order sync_switches copies them and a card load sets the switch
// variables: osc rate, fm rate, harmonics, tape speed, sample rate (the parameter set's order, not
// the build order).
inline constexpr std::size_t switch_count = 5;
inline constexpr std::array<PatchKey, switch_count> SWITCH_KEYS{
    PatchKey::osc_rate_switch, PatchKey::fm_rate_switch, PatchKey::harmonics_switch,
    PatchKey::tape_speed_switch, PatchKey::sample_rate_switch};

// The caption a knob shows when none is given: the key with underscores as spaces.
std::string default_caption(std::string_view key_name);

}  // namespace quorvane::controls
