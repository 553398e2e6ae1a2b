#include "readings.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "base/number_text.h"

#include <cmath>
#include <limits>
#include <string>

namespace quorvane {
namespace {

// What the value is, as the message names it: its kind, with the text itself for text and the
// word itself for a real that is no finite number ("NaN", not "a real number").
std::string described(const Value& v) {
    if (v.is_text()) return std::string(kind_name(v)) + " \"" + excerpt(v.as_text()) + "\"";
    if (v.is_real() && std::isnan(v.as_real())) return "NaN";
    if (v.is_real() && std::isinf(v.as_real())) return v.as_real() > 0 ? "Infinity" : "-Infinity";
    return std::string(kind_name(v));
}

[[noreturn]] void reject(const Value& v, std::string_view what, std::string_view expected) {
    throw Error(std::string(what) + " must be " + std::string(expected) + ", not " + described(v));
}

}  // namespace

std::int64_t whole_number_reading(const Value& v, std::string_view what) {
    if (v.is_whole()) return v.as_whole().saturated();
    if (v.is_bool()) return v.as_bool() ? 1 : 0;
    if (v.is_real()) {
        const double x = v.as_real();
        if (!std::isfinite(x)) reject(v, what, "a finite number");
        // Saturate like a huge whole number; casting out of range would be undefined.
        if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (x < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(x);  // truncates toward zero
    }
    if (v.is_text()) {
        if (auto n = parse_decimal_whole_saturating(trim_blanks(v.as_text()))) return *n;
        reject(v, what, "a whole number");
    }
    reject(v, what, "a whole number");
}

double real_reading(const Value& v, std::string_view what) {
    if (v.is_real()) return v.as_real();
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_whole()) {
        const double x = v.as_whole().to_double();
        if (std::isinf(x)) reject(v, what, "a number within the range of a double");
        return x;
    }
    if (v.is_text()) {
        if (auto x = parse_decimal_real(trim_blanks(v.as_text()))) return *x;
        reject(v, what, "a number");
    }
    reject(v, what, "a number");
}

}  // namespace quorvane
