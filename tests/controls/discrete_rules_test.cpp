/*
 * Drives a knob that holds one of a list of text options through its inputs: values set by the
 * program, presses, drags and typed text. Options are addressed by index from 0, and a step
 * forward raises the index, so the bit crush knob goes from "36" towards "4". Pointer positions
 * are heights on the screen that grow downwards, with the knob's centre at 35, so a smaller number
 * lies above it. Each test builds its own knobs, as a press or drag depends on the option and
 * accumulator left by earlier calls.
 */
#include "controls/discrete_rules.h"

#include "base/error.h"
#include "support/knob_typing_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
using controls::DiscreteKnobState;

// The panel's bit crush knob, at "36" unless told otherwise.
DiscreteKnobState bit_crush(const Value& initial = Value("36")) {
    return DiscreteKnobState(controls::control_for(PatchKey::bit_depth), initial);
}

TEST(DiscreteKnob, TextFormOfValues) {
    struct Case {
        Value value;
        std::optional<std::string> text;
    };
    // Whole numbers give plain digits of any length, while doubles keep their point or exponent,
    // so 16 and 16.0 have different texts. Letters are upper-cased, including those of "1E+20" and
    // "NAN", but spaces stay. Booleans, null, lists and members have no text form.
    const std::vector<Case> cases = {
        {Value("16"), "16"},
        {Value("low"), "LOW"},
        {Value("24 "), "24 "},
        {Value(16), "16"},
        {Value(-3), "-3"},
        {Value(WholeNumber::parse("100000000000000000000000")), "100000000000000000000000"},
        {Value(16.0), "16.0"},
        {Value(1e20), "1E+20"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "NAN"},
        {Value(-std::numeric_limits<double>::infinity()), "-INF"},
        {Value(true), std::nullopt},
        {Value{}, std::nullopt},
        {Value(ValueList{Value(16)}), std::nullopt},
        {Value(ValueMembers{}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controls::discrete_text_form(c.value), c.text) << kind_name(c.value);
    }
}

TEST(DiscreteKnob, SetValueSelectsOnlyAnExactOption) {
    DiscreteKnobState k = bit_crush();
    EXPECT_TRUE(k.set_value(Value(16)));
    EXPECT_EQ(k.option(), "16");
    EXPECT_TRUE(k.set_value(Value("8")));
    EXPECT_EQ(k.option(), "8");

    // Each of these must return false and leave "8" selected. Text is not trimmed on this path, so
    // "24 " fails here, although typed text may have spaces around it.
    const std::vector<Value> ignored = {Value(16.0), Value("24 "), Value(" 24"),       Value("20"),
                                        Value(true), Value{},      Value(ValueList{}), Value("")};
    for (const Value& v : ignored) {
        EXPECT_FALSE(k.set_value(v)) << kind_name(v);
        EXPECT_EQ(k.option(), "8");
    }
}

TEST(DiscreteKnob, ConstructionSelectsTheInitialValueOrTheFirstOption) {
    EXPECT_EQ(bit_crush(Value("16")).option(), "16");
    EXPECT_EQ(bit_crush(Value(12)).option(), "12");
    // No option reads "20", so the knob falls back to its first option instead of failing.
    EXPECT_EQ(bit_crush(Value("20")).option(), "36");
    EXPECT_EQ(bit_crush(Value(16.0)).option(), "36");
    EXPECT_EQ(bit_crush(Value{}).index(), 0u);
}

TEST(DiscreteKnob, OptionsAreKeptUpperCasedAndTheFirstOfEqualOnesWins) {
    // Upper-casing makes "Mid" and "MID" equal. A search by text stops at index 1, so index 2 is
    // never the one it finds.
    DiscreteKnobState k(PatchKey::bit_depth, {Value("low"), Value("Mid"), Value("MID"), Value(7)},
                        Value("mid"));
    EXPECT_EQ(k.options(), (std::vector<std::string>{"LOW", "MID", "MID", "7"}));
    EXPECT_EQ(k.index(), 1u);
    // Moves away first, so that index 1 afterwards is the result of typing and not left from the
    // construction.
    k.on_type("7");
    EXPECT_EQ(k.index(), 3u);
    k.on_type("mid");
    EXPECT_EQ(k.index(), 1u);
    // Without options there is nothing the index could point to, so construction throws.
    EXPECT_THROW(DiscreteKnobState(PatchKey::bit_depth, {}, Value("x")), Error);
}

TEST(DiscreteKnob, PressStepsForwardAboveTheCentreAndBackOtherwise) {
    DiscreteKnobState k = bit_crush();
    k.on_click(34);
    EXPECT_EQ(k.option(), "24");
    k.on_click(35);  // exactly on the centre line: back
    EXPECT_EQ(k.option(), "36");
    k.on_click(69);  // already first: stays
    EXPECT_EQ(k.option(), "36");

    DiscreteKnobState last = bit_crush(Value("4"));
    // There is no wrap-around: a step forward from the last option stays there.
    last.on_click(0);
    EXPECT_EQ(last.option(), "4");
}

TEST(DiscreteKnob, DragStepsByTheAccumulatedHeightAboveTheCentre) {
    struct Case {
        std::string start;
        double height;  // pointer held this far above the centre line (negative: below)
        int events;
        std::string after;
        double accum;
    };
    // Each event adds its height to the accumulator, and every full 120 is taken off for one step.
    // From "36", 240 gives two steps to "16" with 0 left; from "24", -130 gives one step back and
    // leaves -10; -1000 takes off eight times 120 and leaves -40.
    const std::vector<Case> cases = {
        {"36", 30, 3, "36", 90},     {"36", 30, 4, "24", 0},
        {"36", 240, 1, "16", 0},     {"36", 240, 2, "12", 0},
        {"14", -10, 11, "14", -110}, {"14", -10, 12, "16", 0},
        {"36", -119, 1, "36", -119}, {"24", -130, 1, "36", -10},
        {"4", 130, 1, "4", 10},  // the clamp holds the index; the accumulator still loses 120
        {"4", 130, 2, "4", 20},      {"36", -1000, 1, "36", -40},
    };
    for (const Case& c : cases) {
        DiscreteKnobState k = bit_crush(Value(c.start));
        k.on_click(200);  // a press resets the accumulator (and steps back once)
        // Puts back the option that the press stepped away from, so that the drag alone explains
        // the result.
        k.set_value(Value(c.start));
        // on_drag takes a screen position, so a height of 30 above the centre is passed as 5.
        for (int i = 0; i < c.events; ++i) k.on_drag(35 - c.height);
        EXPECT_EQ(k.option(), c.after) << c.start << " " << c.height << " x" << c.events;
        EXPECT_DOUBLE_EQ(k.drag_accum(), c.accum) << c.start << " " << c.height << " x" << c.events;
    }
}

TEST(DiscreteKnob, PressThenDragStepsOnceAtOnceThenByTheDrag) {
    DiscreteKnobState k = bit_crush();
    k.on_click(5);  // 30 above the centre
    EXPECT_EQ(k.option(), "24");
    // The press has already stepped once but adds nothing to the accumulator: four drags of 30 are
    // still needed to reach 120, so only the fourth returns true.
    EXPECT_FALSE(k.on_drag(5));
    EXPECT_FALSE(k.on_drag(5));
    EXPECT_FALSE(k.on_drag(5));
    EXPECT_TRUE(k.on_drag(5));
    EXPECT_EQ(k.option(), "16");
    EXPECT_FALSE(k.on_drag(35)) << "moving along the centre line adds nothing";
}

TEST(DiscreteKnob, TypedTextSelectsAnOptionOrItsNumbersWholePart) {
    using namespace quorvane::testing_support;
    for (const DiscreteTypingCase& c : discrete_typing_cases) {
        // A new knob for each case, so that none starts from what an earlier one selected.
        DiscreteKnobState k = bit_crush(Value(discrete_typing_start));
        k.on_type(c.typed);
        EXPECT_EQ(k.option(), c.selected) << c.name << ": typed '" << c.typed << "'";
    }
}

TEST(DiscreteKnob, LowerCaseIsMatchedUpperCased) {
    DiscreteKnobState k(PatchKey::tape_speed_switch, {Value("half"), Value("normal")},
                        Value("NORMAL"));
    // Typed text is trimmed as well as upper-cased before it is matched.
    k.on_type("  half ");
    EXPECT_EQ(k.option(), "HALF");
    EXPECT_TRUE(k.set_value(Value("Normal")));
    EXPECT_EQ(k.option(), "NORMAL");
}

TEST(DiscreteKnob, IndicatorSpreadsTheOptionsOverTheSweep) {
    DiscreteKnobState k = bit_crush();
    // The first option points to 210 degrees with a radius of 25: 35 + 25 * cos(210) = 13.349. The
    // last points to 330 degrees, which gives 56.651.
    EXPECT_NEAR(k.indicator_end().x, 13.349, 5e-4);
    k.set_value(Value("4"));
    EXPECT_DOUBLE_EQ(k.ratio(), 1.0);
    EXPECT_NEAR(k.indicator_end().x, 56.651, 5e-4);
    k.set_value(Value("24"));
    const double step_angle =
        std::atan2(k.indicator_end().y - 35, k.indicator_end().x - 35) * 180 / std::numbers::pi;
    // Ten options leave nine gaps over 120 degrees, so the second stands at 223.33. atan2 answers
    // between -180 and 180, hence the 360 taken off.
    EXPECT_NEAR(step_angle, 210 + 120.0 / 9 - 360, 1e-9);

    // With one option there is no gap to spread over. The ratio must be 0, and neither a press nor
    // a long drag may move the index.
    DiscreteKnobState single(PatchKey::bit_depth, {Value("ONLY")}, Value("ONLY"));
    single.on_click(0);
    single.on_drag(-1000);
    EXPECT_EQ(single.index(), 0u);
    EXPECT_EQ(single.ratio(), 0.0);
}

}  // namespace
