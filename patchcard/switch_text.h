#pragma once

#include "params/value.h"

#include <string>

namespace quorvane::patchcard {

// The text a switch variable takes from a parameter value: text unchanged, a whole number as its
// digits, anything else (a card may hold it) as its compact JSON text, e.g. "16.0", "true",
// "null", "[1, 2]".
std::string switch_text(const Value& v);

}  // namespace quorvane::patchcard
