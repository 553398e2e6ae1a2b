#pragma once

#include "params/param_set.h"

#include <optional>
#include <string>

namespace quorvane::cli {

// What to tell the user about a --set value that its control took otherwise than typed: a rotary
// knob's number clamped to its range or rounded to its step, or a text that the bit crush knob or
// a switch does not offer (kept as it is, as a loaded card's would be). Nothing when the control
// took it as typed. `taken` is what the control made of `value`.
std::optional<std::string> set_warning(PatchKey key, const std::string& typed, const Value& value,
                                       const Value& taken);

}  // namespace quorvane::cli
