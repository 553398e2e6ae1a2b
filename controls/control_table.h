#pragma once

#include "params/param_set.h"
#include "params/param_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::controls {

// The panel's eighteen controls as data: the panel builds its widgets from this table, the card
// loader and the command line normalise values with it. What a control sets (its kind, range and
// options) is the engine's PARAM_TABLE; this table adds only what is the panel's own: captions,
// groups, the build order and the switch variables.

using quorvane::ControlKind;
using quorvane::RotaryRange;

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

struct ControlInfo {
    PatchKey key;
    ControlKind kind;
    Group group;
    std::string_view caption;
    RotaryRange range;                          // rotary knobs only
    std::span<const std::string_view> options;  // discrete knob and switches, in menu order
    std::string_view variable;                  // switches only: "osc_rate_var", ...
};

// A control with its kind, range and options as PARAM_TABLE gives them for its key.
constexpr ControlInfo panel_control(PatchKey key, Group group, std::string_view caption,
                                    std::string_view variable = {}) {
    const ParamInfo& param = param_info(key);
    return {key, param.control, group, caption, param.range, param.options, variable};
}

// The controls in build order, which within a group is their order from top to bottom. Note that
// in OSC B the harmonics switch stands above the fm rate switch.
inline constexpr std::array<ControlInfo, 18> CONTROL_TABLE{{
    panel_control(PatchKey::base_frequency, Group::osc_a, "base frequency"),
    panel_control(PatchKey::osc_amount, Group::osc_a, "osc amount"),
    panel_control(PatchKey::osc_rate_switch, Group::osc_a, "osc rate", "osc_rate_var"),
    panel_control(PatchKey::num_layers, Group::osc_b, "layers"),
    panel_control(PatchKey::layer_detune, Group::osc_b, "detune"),
    panel_control(PatchKey::layer_amp, Group::osc_b, "layer amp"),
    panel_control(PatchKey::harmonics_switch, Group::osc_b, "harmonics", "harmonics_var"),
    panel_control(PatchKey::fm_rate_switch, Group::osc_b, "fm rate", "fm_rate_var"),
    panel_control(PatchKey::drift_amount, Group::drift, "drift"),
    panel_control(PatchKey::random_drift, Group::drift, "random drift"),
    panel_control(PatchKey::glitch_chance, Group::drift, "glitch rate"),
    panel_control(PatchKey::glitch_amount, Group::drift, "glitch amount"),
    panel_control(PatchKey::bit_depth, Group::damage, "bit crush"),
    panel_control(PatchKey::saturation, Group::damage, "saturation"),
    panel_control(PatchKey::dropouts, Group::damage, "dropouts"),
    panel_control(PatchKey::duration_minutes, Group::output, "minutes"),
    panel_control(PatchKey::tape_speed_switch, Group::output, "tape speed", "tape_speed_var"),
    panel_control(PatchKey::sample_rate_switch, Group::output, "sample rate", "sample_rate_var"),
}};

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
