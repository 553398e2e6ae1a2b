/*
 * Words the warning for a --set value by comparing what was given with what the control kept. A
 * rotary knob is judged by whether its number changed, while the discrete knob and the switches
 * are judged by whether the kept text is among their options. The caller must therefore set the
 * parameter first and pass the result as `taken`.
 */
#include "set_warning.h"

#include "controls/control_table.h"
#include "controls/discrete_rules.h"
#include "controls/rotary_rules.h"
#include "patchcard/switch_text.h"

#include <algorithm>
#include <string_view>

namespace quorvane::cli {
namespace {

std::string options_text(const controls::ControlInfo& control) {
    std::string text;
    for (std::string_view option : control.options)
        text += (text.empty() ? "" : ", ") + std::string(option);
    return text;
}

bool offered(const controls::ControlInfo& control, const std::string& text) {
    // An exact match, case included: "low" is not offered where the option is "LOW".
    return std::find(control.options.begin(), control.options.end(), text) !=
           control.options.end();
}

}  // namespace

std::optional<std::string> set_warning(PatchKey key, const std::string& typed, const Value& value,
                                       const Value& taken) {
    const controls::ControlInfo& control = controls::control_for(key);
    const std::string given = "--set " + std::string(patch_key_name(key)) + "=" + typed;
    switch (control.kind) {
        case controls::ControlKind::rotary: {
            const double number = controls::rotary_number(value, patch_key_name(key));
            // Compared as numbers, so 5.0 kept as 5 gives no warning, while 25 clamped to 10 on a
            // knob from 0 to 10 does.
            if (number == controls::rotary_number(taken, patch_key_name(key))) return std::nullopt;
            return given + ": the knob takes whole numbers from " +
                   std::to_string(static_cast<long long>(control.range.min_val)) + " to " +
                   std::to_string(static_cast<long long>(control.range.max_val)) + "; taken as " +
                   controls::rotary_entry_text(taken);
        }
        case controls::ControlKind::discrete: {
            const std::optional<std::string> text = controls::discrete_text_form(taken);
            // A kept value with no text form counts as not offered and is warned about too.
            if (text && offered(control, *text)) return std::nullopt;
            return given + ": not one of the knob's labels (" + options_text(control) +
                   "); taken as it is";
        }
        case controls::ControlKind::switch_:
            if (offered(control, patchcard::switch_text(taken))) return std::nullopt;
            return given + ": not one of the switch's options (" + options_text(control) +
                   "); taken as it is";
    }
    return std::nullopt;
}

}  // namespace quorvane::cli
