/*
 * Converts between numbers and their decimal text. The two parsers check the text against their
 * own grammar and return nullopt when it does not fit, while a well-formed number that is too
 * large or too small is clamped, not refused. They do not skip blanks, which is what trim_blanks
 * is for. The real-number writers both start from the shortest digits of std::to_chars:
 * shortest_number_text keeps its layout, shortest_real_text lays the digits out anew. No function
 * keeps state between calls.
 */
#include "number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace quorvane {
namespace {

// Compares the char directly, so a negative char from a non-ASCII byte is simply no digit;
// std::isdigit would need a cast first.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded, so `b` must already be in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
}

// The decimal exponent of the first significant digit of a validated number text, to tell an
// overflow from an underflow when the reader reports the result out of range.
long long leading_exponent(std::string_view mantissa, long long exponent) {
    // Without a point, the end of the mantissa stands in for it. "123" has its first digit 3
    // places before that end, giving 2; "0.00123" has it 3 places after the point, giving -3.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // A mantissa of zeros has no leading digit. Returning here also keeps a negative exponent from
    // being added to the minimum, which would overflow.
    if (first == std::string_view::npos) return std::numeric_limits<long long>::min();
    const long long lead = first < point ? static_cast<long long>(point - first) - 1
                                         : -static_cast<long long>(first - point);
    return lead + exponent;
}

}  // namespace

// The result is a view into the caller's text and must not outlive it. Text made of blanks alone
// gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::optional<double> parse_decimal_real(std::string_view text) {
    bool negative = false;
    std::string_view rest = text;
    // The sign is taken off here because std::from_chars refuses a leading '+'; it is put back on
    // the result at the end.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(rest, "nan")) {
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    }

    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // alone does not.
    if (digits == 0) return std::nullopt;
    const std::string_view mantissa = rest.substr(0, i);
    // Used only to tell overflow from underflow; std::from_chars reads the exponent for itself.
    long long exponent = 0;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) exp_negative = rest[i++] == '-';
        const std::size_t exp_start = i;
        while (i < rest.size() && is_digit(rest[i])) {
            // Saturate: an exponent this large already decides between zero and infinity.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (rest[i] - '0');
            ++i;
        }
        // Refuses "1e" and "1e+", for which std::from_chars alone would stop before the 'e' and
        // report 1.
        if (i == exp_start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (i != rest.size()) return std::nullopt;

    double value = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // std::from_chars gives the same error for both ends of the range and leaves the value
        // untouched. The sign of the leading exponent decides: "0.01e400" has -2 + 400 = 398 and
        // becomes infinity, "1e-400" has -400 and becomes zero.
        const bool overflow = leading_exponent(mantissa, exponent) > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    // Negating also keeps the sign of zero: "-0" gives -0.0.
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_decimal_whole_saturating(std::string_view text) {
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    bool saturated = false;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. The loop goes
        // on after saturating, so a stray character later in a very long text is still refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) saturated = true;
        if (!saturated) magnitude = magnitude * 10 + d;
    }
    constexpr std::uint64_t max_positive = std::numeric_limits<std::int64_t>::max();
    if (negative) {
        // A magnitude of 2^63 lands here too, and the minimum is exactly its negative; negating it
        // as an int64 would not be possible, as the positive value does not fit.
        if (saturated || magnitude > max_positive) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(magnitude);
    }
    if (saturated || magnitude > max_positive) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(magnitude);
}

std::string shortest_number_text(double x) {
    if (std::isnan(x)) return "nan";
    char text[32];
    // The longest result has 24 characters: a sign, 17 digits, a point and an exponent such as
    // "e-308". std::to_chars writes no terminator, so the string is built from the two pointers.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
    return ec == std::errc{} ? std::string(text, end) : shortest_real_text(x);
}

std::string shortest_real_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+20", then laid out anew.
    char buf[64];
    // 1234.5, for example, comes out as "1.2345e+03", which is split into the digits "12345" and
    // the exponent 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    // The copy gives std::atoi the terminated string it needs; it accepts the leading '+'.
    const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }

    if (exponent >= -4 && exponent < 16) {
        std::string out = sign;
        if (exponent < 0) {
            // 0.00012 has digits "12" and exponent -4, so three zeros go between the point and the
            // digits.
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            const std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= int_digits) {
                // 1200 has digits "12" but needs four places before the point, so two zeros are
                // added: "1200.0".
                out += digits + std::string(int_digits - digits.size(), '0') + ".0";
            } else {
                // For 1234.5 the exponent 3 puts four of the five digits before the point.
                out += digits.substr(0, int_digits) + "." + digits.substr(int_digits);
            }
        }
        return out;
    }

    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string duration_text(std::int64_t samples, std::int64_t rate) {
    // A rate of zero or less counts as no time and avoids a division by zero. One sample short of
    // two minutes at 44100 Hz, 5291999, gives 119 s and so "1:59".
    const std::int64_t seconds = rate > 0 ? samples / rate : 0;
    char text[32];
    // From an hour on, the minutes wrap at 60: 3725 s gives 1, 62 % 60 = 2 and 5, so "1:02:05".
    // Below that they cannot reach 60.
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace quorvane
