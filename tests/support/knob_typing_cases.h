#pragma once

// What typing into a knob's entry gives, one table for the knob rules (controls/) and for the
// knob widgets (panel/), so that the two cannot drift apart.

#include <cstdint>

namespace quorvane::testing_support {

// A whole-number rotary knob from lo to hi, standing at `start`, given `typed` and Return.
struct RotaryTypingCase {
    const char* name;
    double lo, hi, start;
    const char* typed;
    std::int64_t shown;  // the value afterwards; a rejected text shows the start again
};

inline constexpr RotaryTypingCase rotary_typing_cases[] = {
    {"plain", 0, 10, 5, "7", 7},
    {"blanks around", 0, 10, 5, "  7 ", 7},
    {"blanks of every kind", 0, 10, 5, "\t.7e1\n", 7},
    {"a trailing point", 0, 10, 5, "7.", 7},
    {"inf", 0, 10, 5, "inf", 10},
    {"+Infinity", 0, 10, 5, "+Infinity", 10},
    {"INF", 0, 10, 5, "INF", 10},
    {"-inf", 0, 10, 5, "-inf", 0},
    {"nan gives the maximum", 0, 10, 5, "nan", 10},
    {"-NaN gives the maximum", 0, 10, 5, "-NaN", 10},
    {"nAn gives the maximum", 0, 10, 5, "nAn", 10},
    {"2.5 to even", 0, 10, 5, "2.5", 2},
    {"3.5 to even", 0, 10, 5, "3.5", 4},
    {"0.5 to even", 0, 10, 5, "0.5", 0},
    {"clamp before snapping", 0, 10, 5, "54.5", 10},
    {"exponent", 0, 10, 5, "1e1", 10},
    {"wide range", 20, 20000, 440, "1000", 1000},
    {"hex rejected", 0, 10, 5, "0x10", 5},
    {"decimal comma rejected", 0, 10, 5, "1,5", 5},
    {"unit rejected", 0, 10, 5, "12 Hz", 5},
    {"empty rejected", 0, 10, 5, "", 5},
    {"blanks only rejected", 0, 10, 5, "   ", 5},
    {"two numbers rejected", 0, 10, 5, "1 0", 5},
    {"exponent alone rejected", 0, 10, 5, "e5", 5},
    {"point alone rejected", 0, 10, 5, ".", 5},
    {"infinit rejected", 0, 10, 5, "infinit", 5},
    {"letters rejected on the wide range", 20, 20000, 440, "abc", 440},
};

// The bit crush knob standing at "24", given `typed` and Return (or focus leaving the entry).
inline constexpr const char* discrete_typing_start = "24";
struct DiscreteTypingCase {
    const char* name;
    const char* typed;
    const char* selected;  // the option afterwards
};

inline constexpr DiscreteTypingCase discrete_typing_cases[] = {
    {"label", "16", "16"},
    {"blanks around", " 8 ", "8"},
    {"fraction truncated", "16.7", "16"},
    {"just under the next", "36.99", "36"},
    {"leading zero", "08", "8"},
    {"exponent", "1e1", "10"},
    {"plus sign", "+5", "5"},
    {"whole part no label", "3.9", "24"},
    {"truncates to zero", "-0.5", "24"},
    {"inf", "inf", "24"},
    {"nan", "nan", "24"},
    {"letters", "abc", "24"},
    {"empty", "", "24"},
    {"too large", "1e300", "24"},
    {"hex", "0x10", "24"},
};

}  // namespace quorvane::testing_support
