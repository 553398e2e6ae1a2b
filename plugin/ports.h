#pragma once

#include "params/param_table.h"
#include "params/patch_key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::lv2 {

// The plugin's ports in index order: the two outputs, the atom ports, one control per patch key
// (PatchKey order), the take's values, the repeat switch and the host's freewheel flag. The .ttl
// is written from this table, which reads every range, step, label and default of a patch key
// from PARAM_TABLE.

enum class PortRole {
    audio_left,
    audio_right,
    control_in,   // atom: time:Position, patch:Set of the patch file
    notify_out,   // atom: patch:Set answers
    patch_key,
    seed,
    fade_in,
    fade_out,
    loop,
    stereo_width,
    repeat_loop,
    freewheel,
};

// How a control port holds its value.
enum class PortShape {
    none,         // not a control
    whole,        // lv2:integer over a range
    real,         // a real number over a range
    enumeration,  // lv2:enumeration: the labels of a discrete or switch key
    toggle,       // lv2:toggled
};

struct PortInfo {
    PortRole role;
    std::string_view symbol;
    std::string_view name;
    PortShape shape = PortShape::none;
    double min = 0;
    double max = 0;
    double default_value = 0;
    std::optional<PatchKey> key{};
    std::string_view unit{};  // as the parameter table writes it ("Hz", "min", "s", "%")
};

inline constexpr std::size_t audio_left_port = 0;
inline constexpr std::size_t audio_right_port = 1;
inline constexpr std::size_t control_in_port = 2;
inline constexpr std::size_t notify_out_port = 3;
inline constexpr std::size_t first_key_port = 4;
inline constexpr std::size_t seed_port = first_key_port + patch_key_count;
inline constexpr std::size_t fade_in_port = seed_port + 1;
inline constexpr std::size_t fade_out_port = seed_port + 2;
inline constexpr std::size_t loop_port = seed_port + 3;
inline constexpr std::size_t stereo_width_port = seed_port + 4;
inline constexpr std::size_t repeat_loop_port = seed_port + 5;
inline constexpr std::size_t freewheel_port = seed_port + 6;
inline constexpr std::size_t port_count = freewheel_port + 1;

constexpr std::size_t key_port(PatchKey key) { return first_key_port + key_index(key); }

// A float holds every whole number up to 2^24 exactly: the most a seed port can be set to. A
// take's larger seed (from a loaded take or a saved session) lives in the plugin's state.
inline constexpr double max_port_seed = 16777216;
inline constexpr double default_port_seed = 1;
// The longest take is 20 minutes of tape at half speed: no end can be longer.
inline constexpr double max_end_seconds = 2400;

// The value an enumeration port takes for option i of a key: the option's own number where the
// labels are whole numbers (a sample rate, bits), else its place in the menu.
double option_port_value(const ParamInfo& param, std::size_t option);

// The option of a key closest to a port's value.
std::size_t option_of_port_value(const ParamInfo& param, double value);

// The lowest and highest of option_port_value over a key's options.
double lowest_option_value(const ParamInfo& param);
double highest_option_value(const ParamInfo& param);

// Every port, in index order.
const std::array<PortInfo, port_count>& port_table();

}  // namespace quorvane::lv2
