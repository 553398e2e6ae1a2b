/*
 * Builds the warning for a --set value from three things: the text typed, the value it was read
 * as, and what the control made of that value. A rotary knob is judged by whether its number
 * moved, the other kinds by whether the resulting text is among the parameter's options.
 */
#include "set_warning.h"

#include "controls/discrete_rules.h"
#include "controls/rotary_rules.h"
#include "params/param_table.h"
#include "patchcard/switch_text.h"

#include <algorithm>
#include <string_view>

namespace quorvane::cli {
namespace {

std::string options_text(const ParamInfo& param) {
    std::string text;
    for (std::string_view option : param.options)
        text += (text.empty() ? "" : ", ") + std::string(option);
    return text;
}

bool offered(const ParamInfo& param, const std::string& text) {
    return std::find(param.options.begin(), param.options.end(), text) != param.options.end();
}

}  // namespace

std::optional<std::string> set_warning(PatchKey key, const std::string& typed, const Value& value,
                                       const Value& taken) {
    const ParamInfo& param = param_info(key);
    const std::string given = "--set " + std::string(patch_key_name(key)) + "=" + typed;
    switch (param.control) {
        case ControlKind::rotary: {
            const double number = controls::rotary_number(value, patch_key_name(key));
            // Both sides are compared as numbers, so a different spelling of the same number gives
            // no warning.
            if (number == controls::rotary_number(taken, patch_key_name(key))) return std::nullopt;
            // The casts print the range ends without the six decimals that std::to_string gives a
            // double.
            return given + ": the knob takes whole numbers from " +
                   std::to_string(static_cast<long long>(param.range.min_val)) + " to " +
                   std::to_string(static_cast<long long>(param.range.max_val)) + "; taken as " +
                   controls::rotary_entry_text(taken);
        }
        case ControlKind::discrete: {
            // A value without a text form, such as null, matches no label and so is warned about
            // too.
            const std::optional<std::string> text = controls::discrete_text_form(taken);
            if (text && offered(param, *text)) return std::nullopt;
            return given + ": not one of the knob's labels (" + options_text(param) +
                   "); taken as it is";
        }
        case ControlKind::switch_:
            if (offered(param, patchcard::switch_text(taken))) return std::nullopt;
            return given + ": not one of the switch's options (" + options_text(param) +
                   "); taken as it is";
    }
    return std::nullopt;
}

}  // namespace quorvane::cli
