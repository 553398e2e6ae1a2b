#pragma once

#include "value.h"

#include <cstdint>
#include <string_view>

namespace quorvane {

// The engine's two ways of reading a parameter value as a number. `what` names the value in the
// error text (usually its patch key). Both throw Error on a value they reject.

// Whole-number reading: a whole number unchanged (one beyond 64 bits as the nearer end of the
// int64 range, so a huge number stays huge); a real truncated toward zero (rejected when not
// finite); true 1, false 0; text that is a decimal whole number with optional sign and blanks
// around it ("7.0" and "44.1k" are rejected). Null, lists and objects are rejected.
std::int64_t whole_number_reading(const Value& v, std::string_view what = "value");

// Real reading: a number unchanged; true 1, false 0; text that is a decimal real number with blanks
// around it allowed. Everything else, and a whole number beyond the double range, is rejected.
double real_reading(const Value& v, std::string_view what = "value");

}  // namespace quorvane
