/*
 * Pins down how a rotary knob turns a set value, typed text or a vertical drag into the number it
 * holds, the text it shows and the end point of its indicator. The tests drive a RotaryKnobState
 * and mostly compare value() together with entry_text(), so number and text cannot drift apart.
 * Whatever the source, the result is held to the range and to its step. A drag needs start_drag()
 * first, after which on_drag() works from the y of the previous event.
 */
#include "controls/rotary_rules.h"

#include "base/error.h"
#include "support/knob_typing_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
using controls::RotaryKnobState;
using controls::RotaryRange;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr RotaryRange amount{0, 10};
constexpr RotaryRange frequency{20, 20000};

// The key is osc_amount even when the range is the frequency one. The key appears in error texts,
// so the rejection test builds its own knobs.
RotaryKnobState knob(RotaryRange range, double initial) {
    return RotaryKnobState(PatchKey::osc_amount, range, initial);
}

TEST(RotaryKnob, SetValueClampsSnapsAndRoundsHalvesToEven) {
    struct Case {
        RotaryRange range;
        Value given;
        std::int64_t shown;
    };
    // Booleans count as 1 and 0 and are then clamped like other numbers, so true gives 1 on amount
    // but 20 on frequency. The 30-digit numbers exceed 64 bits and must still end at the nearer
    // bound.
    const std::vector<Case> cases = {
        {amount, 2.5, 2},
        {amount, 3.5, 4},
        {amount, 0.5, 0},
        {amount, -2.5, 0},
        {amount, 54.5, 10},  // the clamp comes before the snapping
        {amount, 7.4999, 7},
        {amount, nan, 10},  // NaN gives the maximum, not the minimum
        {amount, -nan, 10},
        {amount, inf, 10},
        {amount, -inf, 0},
        {amount, true, 1},
        {amount, false, 0},
        {frequency, true, 20},
        {frequency, false, 20},
        {frequency, 1000, 1000},
        {frequency, 1e300, 20000},
        {frequency, WholeNumber::parse("123456789012345678901234567890"), 20000},
        {frequency, WholeNumber::parse("-123456789012345678901234567890"), 20},
        {{5, 5}, 9, 5},
    };
    for (const Case& c : cases) {
        RotaryKnobState k = knob(c.range, 5);
        k.set_value(c.given);
        // Asserted first because as_whole() is read next. It also fits the text check below, which
        // expects "2" and not "2.0".
        ASSERT_TRUE(k.value().is_whole());
        EXPECT_EQ(k.value().as_whole().saturated(), c.shown)
            << testing::PrintToString(c.range.max_val);
        EXPECT_EQ(k.entry_text(), std::to_string(c.shown));
    }
}

TEST(RotaryKnob, SetValueRejectsWhatIsNoNumberAndChangesNothing) {
    // "55" would read as a number, yet set_value() refuses text of any content; typed text goes
    // through on_type().
    const std::vector<Value> not_numbers = {Value("55"), Value(""), Value{},
                                            Value(ValueList{Value(3)}),
                                            Value(ValueMembers{{"a", Value(1)}})};
    for (const Value& v : not_numbers) {
        RotaryKnobState k(PatchKey::base_frequency, frequency, 440);
        // Gives last_y a known value, so the test also sees that a refused value leaves the drag's
        // reference point alone.
        k.start_drag(12);
        EXPECT_THROW(k.set_value(v), TypeError) << kind_name(v);
        EXPECT_EQ(k.value(), Value(440));
        EXPECT_EQ(k.entry_text(), "440");
        EXPECT_EQ(k.last_y(), 12);
    }
    RotaryKnobState k(PatchKey::base_frequency, frequency, 440);
    try {
        k.set_value(Value("440"));
        FAIL() << "text was taken";
    } catch (const TypeError& e) {
        EXPECT_STREQ(e.what(), "base_frequency: expected a number, got text");
    }
}

TEST(RotaryKnob, ConstructionNormalisesTheInitialValue) {
    EXPECT_EQ(knob(amount, 55).value(), Value(10));
    EXPECT_EQ(knob(frequency, 0).value(), Value(20));
    EXPECT_EQ(knob(amount, 4.5).value(), Value(4));
}

TEST(RotaryKnob, TypedTextFollowsTheNumberGrammar) {
    for (const auto& c : quorvane::testing_support::rotary_typing_cases) {
        RotaryKnobState k = knob({c.lo, c.hi}, c.start);
        k.on_type(c.typed);
        EXPECT_EQ(k.value(), Value(c.shown)) << c.name << ": typed '" << c.typed << "'";
        EXPECT_EQ(k.entry_text(), std::to_string(c.shown)) << c.name << ": typed '" << c.typed << "'";
    }
}

TEST(RotaryKnob, DragMovesOneStepPerPixelFromTheLastEvent) {
    RotaryKnobState k = knob(amount, 5);
    EXPECT_FALSE(k.on_drag(0)) << "motion before any press";
    EXPECT_EQ(k.value(), Value(5));

    // y grows downwards, so moving up raises the value: 40 to 37 is three steps up, 5 to 8, and 37
    // to 42 is five down, 8 to 3.
    k.start_drag(40);
    EXPECT_EQ(k.value(), Value(5)) << "a press alone changes nothing";
    EXPECT_TRUE(k.on_drag(37));
    EXPECT_EQ(k.value(), Value(8));
    EXPECT_TRUE(k.on_drag(42));
    EXPECT_EQ(k.value(), Value(3));
    EXPECT_TRUE(k.on_drag(42));  // sideways motion
    // on_drag() returned true here though nothing moved: the result tells that a drag is under
    // way, not that the value changed.
    EXPECT_EQ(k.value(), Value(3));

    // Far beyond the top builds no reserve: the first pixel back down lowers the value.
    EXPECT_TRUE(k.on_drag(-500));
    EXPECT_EQ(k.value(), Value(10));
    EXPECT_TRUE(k.on_drag(-499));
    EXPECT_EQ(k.value(), Value(9));

    // Every press measures afresh.
    k.start_drag(100);
    // One pixel above the new press gives 9 + 1 = 10. Measured from the old y of -499 it would be
    // 598 pixels down, ending at 0.
    EXPECT_TRUE(k.on_drag(99));
    EXPECT_EQ(k.value(), Value(10));
}

TEST(RotaryKnob, DragOnAFinerStepSnapsToIt) {
    RotaryKnobState k(PatchKey::osc_amount, {0, 1, 0.25, false}, 0.5);
    EXPECT_EQ(k.entry_text(), "0.5");
    k.start_drag(10);
    k.on_drag(9);
    EXPECT_EQ(k.value(), Value(0.75));
    EXPECT_EQ(k.entry_text(), "0.75");
    k.set_number(0.375);  // halfway between 0.25 and 0.5: the even multiple, 0.5
    EXPECT_EQ(k.value(), Value(0.5));
    k.set_number(1);
    // On this range a whole result keeps its decimal, unlike the "10" style of the whole-number
    // ranges.
    EXPECT_EQ(k.entry_text(), "1.0");
}

TEST(RotaryKnob, IndicatorSweepsAcrossTheTopOfTheFace) {
    struct Case {
        double value;
        double x, y;
    };
    // The points lie on a circle of radius 25 around (35, 35), from 150 to 30 degrees: 35 - 25 *
    // cos 30° = 13.349 and 35 - 25 * sin 30° = 22.5. The value 10010 is the exact middle, (10010 -
    // 20) / 19980 = 0.5, and points straight up.
    const std::vector<Case> cases = {{20, 13.349, 22.5}, {10010, 35, 10}, {20000, 56.651, 22.5}};
    for (const Case& c : cases) {
        const controls::CanvasPoint end = knob(frequency, c.value).indicator_end();
        EXPECT_NEAR(end.x, c.x, 5e-4) << c.value;
        EXPECT_NEAR(end.y, c.y, 5e-4) << c.value;
    }
    // Equal bounds: ratio 0, up and to the left.
    const RotaryKnobState fixed = knob({3, 3}, 3);
    // A zero-width range would make the ratio 0 / 0, so it has to be settled as 0 for the end
    // point to stay finite.
    EXPECT_EQ(fixed.ratio(), 0.0);
    EXPECT_NEAR(fixed.indicator_end().x, 13.349, 5e-4);

    const controls::CanvasPoint small = controls::indicator_end(0.5, 40);
    EXPECT_DOUBLE_EQ(small.x, 20);
    EXPECT_DOUBLE_EQ(small.y, 10);
}

}  // namespace
