/*
 * Checks how values typed or stored by a user become numbers, and how values and names are shown
 * in messages. It covers the default set, clamping, label lookup, the readings that throw Error,
 * excerpts with escaped control characters, and the parsing and printing of numbers. Most of it
 * runs tables of inputs beside their expected results. The tests are independent of each other and
 * share only the constants for infinity and NaN.
 */
#include "params/clamp.h"
#include "base/error.h"
#include "base/excerpt.h"
#include "params/labels.h"
#include "base/number_text.h"
#include "params/param_set.h"
#include "params/readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorvane {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN is not equal to itself, so results that are NaN have to be checked with std::isnan or by
// their text.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ParamSet, FreshSetHoldsTheDefaultsInOrder) {
    const ParamSet params;
    // The rows are matched to all_patch_keys() by position, so their order is part of the check: a
    // new key needs its row in the same place.
    const std::pair<const char*, Value> expected[] = {
        {"base_frequency", 55},      {"duration_minutes", 2},     {"num_layers", 2},
        {"layer_detune", 3},         {"layer_amp", 2},            {"drift_amount", 2},
        {"osc_amount", 5},           {"glitch_chance", 2},        {"glitch_amount", 2},
        {"random_drift", 2},         {"saturation", 0},           {"dropouts", 0},
        {"osc_rate_switch", "MED"},  {"fm_rate_switch", "MED"},   {"harmonics_switch", "MED"},
        {"tape_speed_switch", "NORMAL"}, {"sample_rate_switch", "44100"}, {"bit_depth", "36"},
    };
    std::size_t i = 0;
    for (PatchKey key : all_patch_keys()) {
        EXPECT_EQ(patch_key_name(key), expected[i].first);
        EXPECT_EQ(params[key], expected[i].second) << expected[i].first;
        EXPECT_EQ(patch_key_from_name(expected[i].first), key);
        ++i;
    }
    // Whole numbers and text, never reals: "44100" stays text.
    EXPECT_TRUE(params[PatchKey::base_frequency].is_whole());
    EXPECT_TRUE(params[PatchKey::sample_rate_switch].is_text());
    // An unknown name gives an empty result, not some fallback key.
    EXPECT_FALSE(patch_key_from_name("__quorvane__").has_value());
}

TEST(Clamp, ValueThenLowerThenUpperBound) {
    EXPECT_EQ(clamp(0, 1, 80), 1);
    EXPECT_EQ(clamp(100, 1, 80), 80);
    EXPECT_EQ(clamp(5, 1, 80), 5);
    EXPECT_EQ(clamp(7, 3, 2), 3);  // crossed bounds: lo wins
    EXPECT_EQ(clamp(-7, 3, 2), 3);
    // NaN has to come out as the upper bound, so that finite bounds give a finite result even for
    // this input.
    EXPECT_EQ(clamp(nan, 0.0, 10.0), 10.0);
    EXPECT_EQ(clamp(inf, 0.0, 10.0), 10.0);
    EXPECT_EQ(clamp(-inf, 0.0, 10.0), 0.0);
}

TEST(Labels, WholeLabelCaseIncludedElseMiddle) {
    // Each label goes through all three readers, including those that do not know it: "LOW" is
    // 0.003 as a rate and 0.15 as harmonics, but as a tape speed it falls back to 1.0.
    struct Row { Value label; double rate, tape, harmonics; };
    // Case and spaces count, so "half" and " LOW" get the middle figures. Values that are not
    // text, such as the number 3 or an empty Value, get them too and do not throw.
    const Row rows[] = {
        {"LOW", 0.003, 1.0, 0.15},  {"HIGH", 0.03, 1.0, 0.6},  {"MED", 0.01, 1.0, 0.35},
        {"med", 0.01, 1.0, 0.35},   {"", 0.01, 1.0, 0.35},     {"HALF", 0.01, 0.5, 0.35},
        {"half", 0.01, 1.0, 0.35},  {"DOUBLE", 0.01, 2.0, 0.35}, {" LOW", 0.01, 1.0, 0.35},
        {Value(3), 0.01, 1.0, 0.35}, {Value(), 0.01, 1.0, 0.35},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(switch_rate(r.label), r.rate);
        EXPECT_EQ(tape_speed_factor(r.label), r.tape);
        EXPECT_EQ(harmonics_amount(r.label), r.harmonics);
    }
}

TEST(Readings, WholeNumberReading) {
    // Reals are cut toward zero, so 2.7 gives 2 and -2.7 gives -2. Numbers too large for 64 bits,
    // as whole numbers, text or reals, stop at the nearest limit and do not wrap round.
    const std::pair<Value, std::int64_t> accepted[] = {
        {2.7, 2},
        {-2.7, -2},
        {true, 1},
        {false, 0},
        {" 7 ", 7},
        {"44100", 44100},
        {"-12", -12},
        {"+12", 12},
        {Value(WholeNumber::parse("123456789012345678901234567890")),
         std::numeric_limits<std::int64_t>::max()},
        {Value(WholeNumber::parse("-123456789012345678901234567890")),
         std::numeric_limits<std::int64_t>::min()},
        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {1e300, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& [v, expected] : accepted) EXPECT_EQ(whole_number_reading(v), expected);

    // Text is read more strictly than a number: the real 2.7 is accepted, but the text "7.0" is
    // not. NaN and infinity throw, whereas the finite 1e300 is held to the limit.
    const Value rejected[] = {"7.0", "44.1k", "", "  ", "1 2", "0x10", Value(), ValueList{},
                              ValueMembers{}, nan, inf};
    for (const Value& v : rejected) EXPECT_THROW(whole_number_reading(v), Error);
}

TEST(Readings, RealReading) {
    const std::pair<Value, double> accepted[] = {
        {"2.5", 2.5}, {" 2.5\t", 2.5}, {3, 3.0}, {true, 1.0}, {0.25, 0.25}, {"1e3", 1000.0},
        {"-inf", -inf},
    };
    for (const auto& [v, expected] : accepted) EXPECT_EQ(real_reading(v), expected);

    // A 1 followed by 400 zeros is beyond the largest double, about 1.8e308. It must throw and not
    // quietly become infinity, although the text "-inf" is accepted above.
    const Value huge(WholeNumber::parse("1" + std::string(400, '0')));
    const Value rejected[] = {"abc", "2,5", "", Value(), ValueList{}, huge};
    for (const Value& v : rejected) EXPECT_THROW(real_reading(v), Error);
}

TEST(Readings, ErrorNamesTheKeyAndTheValue) {
    try {
        whole_number_reading(Value("44.1k"), "sample_rate_switch");
        // Reached only when nothing was thrown; without it, a reading that accepted the text would
        // pass.
        FAIL();
    } catch (const Error& e) {
        // Only the presence of the key and the value is checked here; the next test fixes the full
        // wording.
        EXPECT_NE(std::string(e.what()).find("sample_rate_switch"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("44.1k"), std::string::npos);
    }
}

TEST(Readings, ErrorTextsSayWhatTheValueIs) {
    // Long enough to show that a message does not repeat the whole text: it keeps the first 40
    // characters and states the full count.
    const std::string long_text(131000, 'a');
    const std::pair<Value, std::string> rows[] = {
        {Value(nan), "bit_depth must be a finite number, not NaN"},
        {Value(-inf), "bit_depth must be a finite number, not -Infinity"},
        {Value(ValueList{}), "bit_depth must be a whole number, not a list"},
        {Value(long_text), "bit_depth must be a whole number, not text \"" +
                               std::string(40, 'a') + "... (131000 characters)\""},
    };
    for (const auto& [value, says] : rows) {
        try {
            whole_number_reading(value, "bit_depth");
            // Records the miss and goes on to the remaining rows, where FAIL would leave the test.
            ADD_FAILURE() << says;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), says);
        }
    }
}

TEST(Excerpt, ShortensOnlyLongTextsAndKeepsCharactersWhole) {
    EXPECT_EQ(excerpt("44.1k"), "44.1k");
    EXPECT_EQ(excerpt(std::string(60, 'x')), std::string(60, 'x'));
    // The length that triggers a cut differs from the length kept: 60 characters stay whole, while
    // 61 are cut to 40 and a count.
    EXPECT_EQ(excerpt(std::string(61, 'x')), std::string(40, 'x') + "... (61 characters)");
    // Each accented letter takes two bytes in UTF-8, so this text has 100 characters in 200 bytes.
    // Expecting 40 whole letters and a count of 100 shows that characters are counted, not bytes,
    // and that no letter is split.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xc3\xa9";
    std::string first;
    for (int i = 0; i < 40; ++i) first += "\xc3\xa9";
    EXPECT_EQ(excerpt(accents), first + "... (100 characters)");
}

// A name echoed in a message keeps the message one line and cannot drive a terminal: control
// characters are shown as escapes, wherever excerpt or escape_controls shows a user's text.
TEST(Excerpt, ControlCharactersAreShownEscaped) {
    // The text with a zero byte is given its length, since a plain literal would end at that byte.
    // Some literals are split in two because a hex escape takes in every hex digit that follows,
    // so "\x9b" would otherwise swallow the "31". A typed backslash is not doubled.
    const std::pair<std::string, std::string> rows[] = {
        {"a\nb\x1b[31m", "a\\nb\\x1b[31m"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f bell\x07", "del\\x7f bell\\x07"},
        {"csi\xc2\x9b" "31m", "csi\\u009b31m"},          // a C1 control in UTF-8
        {"line\xe2\x80\xa8sep", "line\\u2028sep"},        // U+2028
        {"\xe2\x80\xae" "evil.wav", "\\u202eevil.wav"},   // right-to-left override
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // letters stay
        {"stray \xff\xc2 byte", "stray \xff\xc2 byte"},    // no UTF-8: kept as it is
        {"back\\slash", "back\\slash"},
    };
    for (const auto& [text, shown] : rows) {
        // Every row is shorter than the cutting length, so both functions must give the same text.
        EXPECT_EQ(escape_controls(text), shown);
        EXPECT_EQ(excerpt(text), shown);
    }
    EXPECT_EQ(quoted_name("take\n.wav"), "\"take\\n.wav\"");
    // Cut by the characters as typed, then shown escaped.
    EXPECT_EQ(excerpt(std::string(39, 'x') + "\n" + std::string(30, 'y')),
              std::string(39, 'x') + "\\n... (70 characters)");
}

TEST(NumberText, TypedGrammar) {
    // Numbers too large become infinity with their sign and numbers too small become zero; neither
    // is refused. A zero mantissa stays zero however large its exponent.
    const std::pair<const char*, double> accepted[] = {
        {"1e1", 10.0}, {"2.5", 2.5}, {".5", 0.5}, {"5.", 5.0}, {"+3", 3.0}, {"-0.5", -0.5},
        {"1E+2", 100.0}, {"inf", inf}, {"+Infinity", inf}, {"INF", inf}, {"-inf", -inf},
        {"1e999", inf}, {"-1e999", -inf}, {"1e-999", 0.0}, {"0.000e999999999999", 0.0},
        {"00012", 12.0},
    };
    for (const auto& [text, expected] : accepted) {
        const auto x = parse_decimal_real(text);
        // Asserted before the value is read, since an empty optional must not be dereferenced.
        ASSERT_TRUE(x.has_value()) << text;
        EXPECT_EQ(*x, expected) << text;
    }
    // NaN has a loop of its own because the equality check above could not hold for it.
    for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
        const auto x = parse_decimal_real(text);
        ASSERT_TRUE(x.has_value()) << text;
        EXPECT_TRUE(std::isnan(*x)) << text;
    }
    // The whole text must be a number, with nothing trimmed: " 1" is refused here, although
    // real_reading accepts " 2.5\t".
    for (const char* text : {"", " 1", "0x10", "1,5", "12 Hz", "1 2", ".", "e5", "1e", "1e+",
                             "--1", "infinit", "nanx", "1_000", "+"}) {
        EXPECT_FALSE(parse_decimal_real(text).has_value()) << text;
    }
}

TEST(NumberText, ShortestRealText) {
    // A real keeps its ".0", so 16.0 does not look like a whole number. The exponent form starts
    // at 1e16 and below 0.0001: 1e15 is written out, and 1e-05 is not. Negative zero keeps its
    // sign.
    const std::pair<double, const char*> rows[] = {
        {16.0, "16.0"}, {0.1, "0.1"}, {1e20, "1e+20"}, {1e16, "1e+16"},
        {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {1e-05, "1e-05"},
        {1.5e300, "1.5e+300"}, {-0.0, "-0.0"}, {0.0, "0.0"}, {2.5, "2.5"}, {-123.456, "-123.456"},
        {1.2345e-7, "1.2345e-07"}, {inf, "inf"}, {-inf, "-inf"}, {nan, "nan"},
        {5e-324, "5e-324"}, {123456789012345678.0, "1.2345678901234568e+17"},
    };
    for (const auto& [x, text] : rows) EXPECT_EQ(shortest_real_text(x), text);
}

// Numbers in messages: the shortest text that reads back the same, no ".0" a whole number does
// not need, an exponent only where it is shorter.
TEST(NumberText, ShortestNumberText) {
    // 123456 stays plain, while 1e16 would need 17 digits and so takes the exponent. Since texts
    // are compared, NaN can stand in the table like any other row.
    const std::pair<double, const char*> rows[] = {
        {60.0, "60"}, {59.99999, "59.99999"}, {60.0001, "60.0001"}, {1e308, "1e+308"},
        {0.001, "0.001"}, {0.0, "0"}, {-2.5, "-2.5"}, {1e16, "1e+16"}, {123456.0, "123456"},
        {inf, "inf"}, {-inf, "-inf"}, {nan, "nan"},
    };
    for (const auto& [x, text] : rows) EXPECT_EQ(shortest_number_text(x), text);
}

TEST(WholeNumber, KeepsExactDigitsOfAnyLength) {
    // Thirty digits are far more than the nineteen a 64-bit integer can hold, so the number must
    // keep its digits without passing through one.
    const std::string digits = "-" + std::string(30, '9');
    const WholeNumber big = WholeNumber::parse(digits);
    EXPECT_EQ(big.text(), digits);
    EXPECT_FALSE(big.fits_int64());
    EXPECT_TRUE(big.is_negative());
    // Negative zero loses its sign, so zero has a single text.
    EXPECT_EQ(WholeNumber::parse("-0").text(), "0");
    EXPECT_EQ(WholeNumber::parse("9223372036854775807").text(), "9223372036854775807");
    // This is 2^63 - 1, the largest 64-bit integer. One more still parses, and only the answer to
    // whether it fits changes.
    EXPECT_TRUE(WholeNumber::parse("9223372036854775807").fits_int64());
    EXPECT_FALSE(WholeNumber::parse("9223372036854775808").fits_int64());
    // A decimal point is refused even when the fraction is zero.
    EXPECT_THROW(WholeNumber::parse("1.0"), Error);
}

}  // namespace
}  // namespace quorvane
