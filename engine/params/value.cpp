/*
 * Tests the kinds in turn and returns a fixed literal, which outlives the value.
 */
#include "value.h"

namespace quorvane {

std::string_view kind_name(const Value& v) {
    if (v.is_null()) return "null";
    if (v.is_bool()) return "a truth value";
    if (v.is_whole()) return "a whole number";
    if (v.is_real()) return "a real number";
    if (v.is_text()) return "text";
    if (v.is_list()) return "a list";
    // The one kind not tested above.
    return "an object";
}

}  // namespace quorvane
