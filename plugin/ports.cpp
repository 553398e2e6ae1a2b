/*
 * Builds the table that describes each port by role, symbol, name, shape, range and default, and
 * defines which number stands for which option of a switch. Knobs take their range from the
 * parameter table, while a switch's range is worked out from its option numbers. The table is made
 * on the first call of port_table() and shared from then on. Because the option functions serve
 * both the table and the conversion of port values, a change to the numbering alters what a host's
 * saved port values mean.
 */
#include "ports.h"

#include "controls/control_table.h"
#include "take_value/take_stereo.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvane::lv2 {
namespace {

// The whole label has to be a number: "48000" gives 48000, while "48k" gives nothing because the
// parse stops at the k. An empty label gives nothing either.
std::optional<double> whole_label(std::string_view label) {
    long long n = 0;
    const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), n);
    if (error != std::errc() || end != label.data() + label.size()) return std::nullopt;
    return static_cast<double>(n);
}

// The host's rate is the take's: the switch only travels with the card.
constexpr std::string_view sample_rate_name = "sample rate (no effect: the host's rate plays)";

PortInfo key_port_info(const ParamInfo& param) {
    const controls::ControlInfo& control = controls::control_for(param.key);
    const std::string_view name =
        param.key == PatchKey::sample_rate_switch ? sample_rate_name : control.caption;
    // A unit only where the port's number is what the render takes as it is (hertz, minutes): an
    // amount knob's 0 to 10 is no number of hertz.
    const std::string_view unit = param.scale.kind == Scaling::whole ? param.unit : "";
    // The braces fill PortInfo by position, so the order of its fields matters here and in
    // make_port_table.
    if (param.control == ControlKind::rotary)
        return {PortRole::patch_key, param.name, name, PortShape::whole, param.range.min_val,
                param.range.max_val, static_cast<double>(param.default_number), param.key, unit};
    return {PortRole::patch_key, param.name, name, PortShape::enumeration,
            lowest_option_value(param), highest_option_value(param),
            option_port_value(param, param.default_option), param.key, unit};
}

// Each entry is placed by its port constant, so the order of these statements does not matter, but
// a port left out would keep an empty entry.
std::array<PortInfo, port_count> make_port_table() {
    std::array<PortInfo, port_count> ports{};
    ports[audio_left_port] = {PortRole::audio_left, "left", "left"};
    ports[audio_right_port] = {PortRole::audio_right, "right", "right"};
    ports[control_in_port] = {PortRole::control_in, "control", "control"};
    ports[notify_out_port] = {PortRole::notify_out, "notify", "notify"};
    for (const ParamInfo& param : PARAM_TABLE) ports[key_port(param.key)] = key_port_info(param);
    ports[seed_port] = {PortRole::seed, "seed", "seed", PortShape::whole, 0, max_port_seed,
                        default_port_seed};
    ports[fade_in_port] = {PortRole::fade_in, "fade_in", "fade-in", PortShape::real, 0,
                           max_end_seconds, 0, std::nullopt, "s"};
    ports[fade_out_port] = {PortRole::fade_out, "fade_out", "fade-out", PortShape::real, 0,
                            max_end_seconds, 0, std::nullopt, "s"};
    ports[loop_port] = {PortRole::loop, "loop", "loop", PortShape::real, 0, max_end_seconds, 0,
                        std::nullopt, "s"};
    ports[stereo_width_port] = {PortRole::stereo_width, "stereo_width", "stereo width",
                                PortShape::real, 0, max_stereo_width, 0, std::nullopt, "%"};
    ports[repeat_loop_port] = {PortRole::repeat_loop, "repeat_loop", "repeat loop",
                               PortShape::toggle, 0, 1, 0};
    ports[freewheel_port] = {PortRole::freewheel, "freewheel", "freewheel", PortShape::toggle, 0,
                             1, 0};
    return ports;
}

}  // namespace

// With labels "1", "2" and "4" read as whole numbers, option 2 has port value 4. Other labels, and
// one that does not parse, use their index, so option 2 has port value 2.
double option_port_value(const ParamInfo& param, std::size_t option) {
    if (param.reading == LabelReading::whole_number) {
        if (const std::optional<double> n = whole_label(param.options[option])) return *n;
    }
    return static_cast<double>(option);
}

// Finds the option whose number lies nearest. For the labels 1, 2 and 4, a value of 3 is equally
// far from 2 and 4, and the strict comparison keeps the earlier one, 2. A NaN is nearer to
// nothing, so the default option stands.
std::size_t option_of_port_value(const ParamInfo& param, double value) {
    std::size_t best = param.default_option;
    double distance = INFINITY;
    for (std::size_t i = 0; i < param.options.size(); ++i) {
        const double d = std::fabs(option_port_value(param, i) - value);
        if (d < distance) {
            best = i;
            distance = d;
        }
    }
    return best;
}

// Every option is looked at, since numeric labels need not be listed in rising order.
double lowest_option_value(const ParamInfo& param) {
    double low = INFINITY;
    for (std::size_t i = 0; i < param.options.size(); ++i)
        low = std::min(low, option_port_value(param, i));
    return low;
}

double highest_option_value(const ParamInfo& param) {
    double high = -INFINITY;
    for (std::size_t i = 0; i < param.options.size(); ++i)
        high = std::max(high, option_port_value(param, i));
    return high;
}

// The reference stays valid for the life of the program. The first call does the building, which
// is why instantiate makes it before any cycle runs.
const std::array<PortInfo, port_count>& port_table() {
    static const std::array<PortInfo, port_count> ports = make_port_table();
    return ports;
}

}  // namespace quorvane::lv2
