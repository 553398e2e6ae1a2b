/*
 * Translates between the plain numbers of control ports and the parts of a take. From port to
 * take, a number is first held to its port's range and then becomes a whole number, a label or
 * seconds, so any input yields a value. From take to port nothing is adjusted: a value that no
 * port number stands for throws. Both directions use the port table and the same option numbering,
 * so a label survives the round trip.
 */
#include "port_values.h"

#include "ports.h"

#include "base/error.h"
#include "params/param_table.h"
#include "patchcard/switch_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvane::lv2 {
namespace {

// Tested before the clamp, which would let a NaN through. An infinity also gives the default, not
// the nearer end: in a range of 0 to 10, 12 becomes 10 but infinity becomes the default.
double held(const PortInfo& port, double value) {
    if (!std::isfinite(value)) return port.default_value;
    return std::clamp(value, port.min, port.max);
}

}  // namespace

Value key_value_of_port(PatchKey key, double port_value) {
    const PortInfo& port = port_table()[key_port(key)];
    const ParamInfo& param = param_info(key);
    const double value = held(port, port_value);
    // Knobs are whole numbers, and halves round away from zero: 3.5 gives 4.
    if (param.control == ControlKind::rotary)
        return Value(static_cast<std::int64_t>(std::llround(value)));
    return Value(param.options[option_of_port_value(param, value)]);
}

// These roles must match the cases apply_port acts on.
bool port_is_take_value(std::size_t port) {
    switch (port_table()[port].role) {
        case PortRole::patch_key:
        case PortRole::seed:
        case PortRole::fade_in:
        case PortRole::fade_out:
        case PortRole::loop:
        case PortRole::stereo_width:
            return true;
        default:
            return false;
    }
}

void apply_port(Take& take, std::size_t port, double port_value) {
    const PortInfo& info = port_table()[port];
    const double value = held(info, port_value);
    switch (info.role) {
        case PortRole::patch_key:
            // Gets the raw number, as key_value_of_port holds it to the range itself.
            take.params.set(*info.key, key_value_of_port(*info.key, port_value));
            return;
        case PortRole::seed:
            // The seed port's range starts at 0, so -3 has become 0 before the cast to an unsigned
            // type.
            take.seed = static_cast<std::uint64_t>(std::llround(value));
            return;
        case PortRole::fade_in:
            take.ends.fade_in_seconds = value;
            return;
        case PortRole::fade_out:
            take.ends.fade_out_seconds = value;
            return;
        case PortRole::loop:
            take.ends.loop_seconds = value;
            return;
        case PortRole::stereo_width:
            take.stereo_width = value;
            return;
        default:
            return;
    }
}

double port_value_of_key(const ParamSet& params, PatchKey key) {
    const ParamInfo& param = param_info(key);
    const PortInfo& port = port_table()[key_port(key)];
    const Value& v = params[key];
    if (param.control == ControlKind::rotary) {
        // The check for 64 bits comes first, so that saturated() cannot change the number. A value
        // outside the port's range falls through to the throw.
        if (v.is_whole() && v.as_whole().fits_int64()) {
            const auto x = static_cast<double>(v.as_whole().saturated());
            if (x >= port.min && x <= port.max) return x;
        }
        throw Error(std::string(param.name) + ": no port value stands for " +
                    patchcard::switch_text(v));
    }
    // The label must match exactly; there is no nearest choice as in the other direction.
    const std::string text = patchcard::switch_text(v);
    for (std::size_t i = 0; i < param.options.size(); ++i)
        if (param.options[i] == text) return option_port_value(param, i);
    throw Error(std::string(param.name) + ": \"" + text + "\" is none of its labels");
}

}  // namespace quorvane::lv2
