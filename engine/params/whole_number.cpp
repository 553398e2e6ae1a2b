/*
 * Keeps a whole number in one of two forms: small_ when it fits int64, otherwise canonical digits
 * in big_, whose emptiness tells the forms apart. Parsing picks the form and the other methods
 * branch on it.
 */
#include "whole_number.h"

#include "base/error.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace quorvane {

WholeNumber WholeNumber::parse(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw Error("not a whole number: \"" + std::string(text) + "\"");
    }
    const auto first = digits.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view("0") : digits.substr(first);

    WholeNumber result;
    std::string canonical;
    // Equality compares the stored fields, so each value needs a single spelling: "-007" becomes
    // "-7" and "-000" becomes "0".
    if (negative && digits != "0") canonical.push_back('-');
    canonical.append(digits);
    std::int64_t v = 0;
    // The sign is parsed with the digits so that -9223372036854775808 still fits;
    // 9223372036854775808 is out of range and goes to big_.
    const auto [end, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), v);
    if (ec == std::errc() && end == canonical.data() + canonical.size()) {
        result.small_ = v;
    } else {
        // small_ stays 0 here, so big numbers compare by their digits alone.
        result.big_ = canonical;
    }
    return result;
}

std::int64_t WholeNumber::saturated() const {
    if (fits_int64()) return small_;
    return is_negative() ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
}

double WholeNumber::to_double() const {
    if (fits_int64()) return static_cast<double>(small_);
    // strtod rounds correctly and gives HUGE_VAL (infinity) past the double range.
    return std::strtod(big_.c_str(), nullptr);
}

bool WholeNumber::is_negative() const {
    return fits_int64() ? small_ < 0 : big_.front() == '-';
}

std::string WholeNumber::text() const {
    return fits_int64() ? std::to_string(small_) : big_;
}

}  // namespace quorvane
