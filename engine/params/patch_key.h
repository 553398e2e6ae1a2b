#pragma once

#include <cstddef>

namespace quorvane {

// The eighteen patch keys, in their fixed order: the order of the parameter set, of a saved patch
// card and of applying a loaded one.
enum class PatchKey : std::size_t {
    base_frequency,
    duration_minutes,
    num_layers,
    layer_detune,
    layer_amp,
    drift_amount,
    osc_amount,
    glitch_chance,
    glitch_amount,
    random_drift,
    saturation,
    dropouts,
    osc_rate_switch,
    fm_rate_switch,
    harmonics_switch,
    tape_speed_switch,
    sample_rate_switch,
    bit_depth,
};

inline constexpr std::size_t patch_key_count = 18;

constexpr std::size_t key_index(PatchKey key) { return static_cast<std::size_t>(key); }

}  // namespace quorvane
