#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A whole number of any length, as a patch card may hold it. The exact decimal digits are kept so
// that a card is written back unchanged; numbers that fit 64 bits are also kept as such for speed.
class WholeNumber {
public:
    constexpr WholeNumber() = default;
    WholeNumber(std::int64_t v) : small_(v) {}  // NOLINT: a whole number is naturally an int64

    // Parses an optional minus sign followed by decimal digits (nothing else, no blanks).
    // Leading zeros are dropped and -0 becomes 0. Throws Error on anything else.
    static WholeNumber parse(std::string_view text);

    bool fits_int64() const { return big_.empty(); }
    // The value itself when it fits; otherwise the nearer end of the int64 range. A huge number
    // stays huge and keeps its sign: it never wraps around.
    std::int64_t saturated() const;
    // The nearest double; infinite for numbers beyond the double range.
    double to_double() const;
    bool is_negative() const;
    // Decimal digits with a leading minus for negative numbers.
    std::string text() const;

    friend bool operator==(const WholeNumber& a, const WholeNumber& b) {
        return a.small_ == b.small_ && a.big_ == b.big_;
    }

private:
    std::int64_t small_ = 0;
    std::string big_;  // canonical digits (with sign) of a number beyond int64; empty otherwise
};

}  // namespace quorvane
