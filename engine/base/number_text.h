#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Reads a decimal real number: the whole text is an optional sign, digits with an optional decimal
// point (at least one digit in all) and an optional exponent; or inf, infinity or nan in any letter
// case with an optional sign. Nothing else: no blanks, no hex, no decimal comma, no unit. Values
// beyond the double range become infinities, those below it zeros, as a correctly rounded reader
// gives them. Independent of the process locale.
std::optional<double> parse_decimal_real(std::string_view text);

// Reads an optional sign followed by decimal digits (no blanks); a number beyond 64 bits becomes
// the nearer end of the int64 range.
std::optional<std::int64_t> parse_decimal_whole_saturating(std::string_view text);

// The shortest decimal text that reads back as the same double: positional with at least one digit
// after the point when the decimal exponent lies in [-4, 16) ("16.0", "0.0001", "-0.0"), otherwise
// d.ddde+XX with at least two exponent digits ("1e+16", "1e-05"). NaN and the infinities give
// "nan", "inf" and "-inf".
std::string shortest_real_text(double x);

// The shortest decimal text that reads back as the same double, for messages: positional or with
// an exponent, whichever is shorter, and no ".0" a whole number does not need ("60", "59.99999",
// "0.001", "1e+308"). NaN and the infinities give "nan", "inf" and "-inf".
std::string shortest_number_text(double x);

// A length of time as a clock shows it: m:ss, or h:mm:ss from an hour on; whole seconds, rounded
// down ("2:00" for 120 s, "1:00:05"). `samples` at `rate` a second; 0:00 for a rate of 0.
std::string duration_text(std::int64_t samples, std::int64_t rate);

// Removes blanks (space, tab, line feed, carriage return, vertical tab, form feed) at both ends.
std::string_view trim_blanks(std::string_view text);

}  // namespace quorvane
