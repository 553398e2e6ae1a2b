#pragma once

#include "value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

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

struct PatchDefault {
    PatchKey key;
    std::string_view name;
    // Whole numbers for the knob keys, text for the switches and the bit-crush label.
    std::variant<std::int64_t, std::string_view> value;
};

// The built-in defaults every start begins from. "44100" and "36" are text on purpose: the panel
// never stores a sample rate or a bit-crush label as a number.
inline constexpr std::array<PatchDefault, patch_key_count> PATCH_DEFAULTS{{
    {PatchKey::base_frequency, "base_frequency", std::int64_t{55}},
    {PatchKey::duration_minutes, "duration_minutes", std::int64_t{2}},
    {PatchKey::num_layers, "num_layers", std::int64_t{2}},
    {PatchKey::layer_detune, "layer_detune", std::int64_t{3}},
    {PatchKey::layer_amp, "layer_amp", std::int64_t{2}},
    {PatchKey::drift_amount, "drift_amount", std::int64_t{2}},
    {PatchKey::osc_amount, "osc_amount", std::int64_t{5}},
    {PatchKey::glitch_chance, "glitch_chance", std::int64_t{2}},
    {PatchKey::glitch_amount, "glitch_amount", std::int64_t{2}},
    {PatchKey::random_drift, "random_drift", std::int64_t{2}},
    {PatchKey::saturation, "saturation", std::int64_t{0}},
    {PatchKey::dropouts, "dropouts", std::int64_t{0}},
    {PatchKey::osc_rate_switch, "osc_rate_switch", std::string_view{"MED"}},
    {PatchKey::fm_rate_switch, "fm_rate_switch", std::string_view{"MED"}},
    {PatchKey::harmonics_switch, "harmonics_switch", std::string_view{"MED"}},
    {PatchKey::tape_speed_switch, "tape_speed_switch", std::string_view{"NORMAL"}},
    {PatchKey::sample_rate_switch, "sample_rate_switch", std::string_view{"44100"}},
    {PatchKey::bit_depth, "bit_depth", std::string_view{"36"}},
}};

constexpr std::string_view patch_key_name(PatchKey key) {
    return PATCH_DEFAULTS[static_cast<std::size_t>(key)].name;
}

// The key of that name, or nothing for a name that is no patch key.
std::optional<PatchKey> patch_key_from_name(std::string_view name);

// The parameter set: exactly the eighteen patch keys, in order, each holding any value. Writers
// only replace values; the set of keys never changes.
class ParamSet {
public:
    ParamSet();  // a copy of PATCH_DEFAULTS

    const Value& operator[](PatchKey key) const { return values_[static_cast<std::size_t>(key)]; }
    void set(PatchKey key, Value v) { values_[static_cast<std::size_t>(key)] = std::move(v); }

    friend bool operator==(const ParamSet&, const ParamSet&) = default;

private:
    std::array<Value, patch_key_count> values_;
};

// Every patch key in order, for range-for.
constexpr std::array<PatchKey, patch_key_count> all_patch_keys() {
    std::array<PatchKey, patch_key_count> keys{};
    for (std::size_t i = 0; i < patch_key_count; ++i) keys[i] = static_cast<PatchKey>(i);
    return keys;
}

}  // namespace quorvane
