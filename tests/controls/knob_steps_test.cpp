/*
 * Checks how wheel events become whole step counts and how those counts move the two kinds of
 * knob. WheelReader carries the unfinished part of a notch and the time of the last event from
 * call to call, and SemitoneStepper carries a pitch between steps. Both therefore depend on the
 * order of events, and the tests feed one object a sequence to show it. The last tests apply step
 * counts directly to the knobs and look up the defaults.
 */
#include "controls/discrete_rules.h"
#include "controls/knob_steps.h"
#include "controls/rotary_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quorvane;
using controls::WheelInput;
using controls::WheelReader;

// With the default time of 0, successive events count as having no pause between them.
WheelInput notch(int angle_y, std::uint64_t t = 0) {
    WheelInput in;
    in.angle_y = angle_y;
    in.timestamp_ms = t;
    return in;
}

struct WheelCase {
    const char* name;
    bool semitone_knob;
    std::vector<WheelInput> events;
    std::vector<int> counts;  // per event
    bool semitones = false;   // of the last event
};

// Works on its own copy, so a case can alter one or two fields inline. The plain function pointer
// accepts only lambdas without captures.
WheelInput with(WheelInput in, void (*change)(WheelInput&)) {
    change(in);
    return in;
}

TEST(KnobWheel, NotchesAddUpAndKeepTheirRest) {
    // A notch is 120 angle units or 10 pixels. Three events of 100 give 0, then 200 (one notch,
    // rest 80), then 180 (one notch, rest 60). In the turning-back case the rest of 60 is dropped
    // at the first -60, so the second -60 completes a notch down; had the rest been kept, the sum
    // would only be -60.
    const std::vector<WheelCase> cases = {
        {"one notch up", false, {notch(120)}, {1}},
        {"one notch down", false, {notch(-120)}, {-1}},
        {"two notches in one event", false, {notch(240)}, {2}},
        {"fine wheel: eight eighths make a notch", false,
         {notch(15), notch(15), notch(15), notch(15), notch(15), notch(15), notch(15), notch(15)},
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"rest kept past a notch", false, {notch(100), notch(100), notch(100)}, {0, 1, 1}},
        {"pixels only: ten make a notch", false,
         {with({}, [](WheelInput& i) { i.pixel_y = 4; }), with({}, [](WheelInput& i) { i.pixel_y = 6; })},
         {0, 1}},
        {"angle wins over pixels", false,
         {with(notch(120), [](WheelInput& i) { i.pixel_y = -300; })}, {1}},
        {"sideways wheel", false, {with({}, [](WheelInput& i) { i.angle_x = 120; })}, {1}},
        {"inverted by the system", false, {with(notch(120), [](WheelInput& i) { i.inverted = true; })}, {-1}},
        {"Ctrl: ten steps", false, {with(notch(-120), [](WheelInput& i) { i.ctrl = true; })}, {-10}},
        {"Shift on base frequency: a semitone", true,
         {with(notch(120), [](WheelInput& i) { i.shift = true; })}, {1}, true},
        {"Shift wins over Ctrl there", true,
         {with(notch(120), [](WheelInput& i) { i.shift = i.ctrl = true; })}, {1}, true},
        {"Shift elsewhere: a plain step", false,
         {with(notch(120), [](WheelInput& i) { i.shift = true; })}, {1}, false},
        {"turning back drops the rest", false, {notch(60), notch(-60), notch(-60)}, {0, 0, -1}},
        {"a pause drops the rest", false, {notch(60, 0), notch(60, 1000)}, {0, 0}},
        {"no pause keeps it", false, {notch(60, 0), notch(60, 100)}, {0, 1}},
    };
    for (const WheelCase& c : cases) {
        // A new reader for each case keeps one case's rest and time stamp out of the next.
        WheelReader reader;
        std::vector<int> counts;
        controls::WheelTurn last;
        for (const WheelInput& in : c.events) {
            last = reader.read(in, c.semitone_knob);
            counts.push_back(last.count);
        }
        EXPECT_EQ(counts, c.counts) << c.name;
        EXPECT_EQ(last.semitones, c.semitones) << c.name;
    }
}

TEST(KnobWheel, BurstsEndAfterAPauseOrWhenTimeRunsBack) {
    WheelReader reader;
    std::vector<bool> new_bursts;
    // A gap of 700 ms (1100 to 1800) continues the burst and one of 800 ms (1800 to 2600) ends it.
    // The first event and a time stamp earlier than the last one also start a burst.
    for (std::uint64_t t : {1000u, 1100u, 1800u, 2600u, 2500u})
        new_bursts.push_back(reader.read(notch(120, t), false).new_burst);
    EXPECT_EQ(new_bursts, (std::vector<bool>{true, false, false, true, true}));
}

TEST(KnobWheel, OnlyBaseFrequencyTakesSemitones) {
    for (PatchKey key : all_patch_keys())
        EXPECT_EQ(controls::wheel_moves_semitones(key), key == PatchKey::base_frequency);
}

constexpr controls::RotaryRange frequency{20, 20000};

// Steps one notch at a time, as a burst of single notches arrives, and gives every value shown.
std::vector<double> notches(controls::SemitoneStepper& stepper, double& shown, int count) {
    std::vector<double> seen;
    for (int i = 0; i < std::abs(count); ++i) {
        // The rounded value is fed back in, as the knob would show it, and the stepper must
        // recognise it as its own last result to continue from the exact pitch.
        shown = stepper.step(frequency, shown, count > 0 ? 1 : -1);
        seen.push_back(shown);
    }
    return seen;
}

TEST(SemitoneSteps, TwelveNotchesAreAnOctaveBothWays) {
    struct Case {
        double start;
        int notches;
        double first;  // after one notch
        double last;
    };
    // Rounding at every notch and going on from the rounded value would drift: 55, 58, 61, 65 and
    // so on reaches 109 after twelve notches instead of 110. The expected octaves hold only if the
    // unrounded pitch is carried along.
    const std::vector<Case> cases = {
        {55, 12, 58, 110},      // 58.27 rounds to 58; the octave still lands on 110
        {110, -12, 104, 55},    // 103.83
        {440, 1, 466, 466},     // 466.16
        {440, -1, 415, 415},    // 415.30
        {55, -12, 52, 28},      // 27.5 rounds to the even 28
        {19000, 1, 20000, 20000},  // 20129 is beyond the range
        {20, -1, 20, 20},
        {1000, 24, 1059, 4000},
    };
    for (const Case& c : cases) {
        controls::SemitoneStepper stepper;
        double shown = c.start;
        const std::vector<double> seen = notches(stepper, shown, c.notches);
        EXPECT_EQ(seen.front(), c.first) << c.start << " by " << c.notches;
        EXPECT_EQ(seen.back(), c.last) << c.start << " by " << c.notches;
        notches(stepper, shown, -c.notches);
        // Clamping at an end of the range loses the exact pitch, so the way back need not meet the
        // start: from 19000 up to 20000 and one notch down gives 18877.
        if (c.last != 20000 && c.last != 20) {
            EXPECT_EQ(shown, c.start) << "back from " << c.last;
        }
    }
}

TEST(SemitoneSteps, NoReserveAtAnEndAndAFreshStartAfterOtherChanges) {
    controls::SemitoneStepper stepper;
    // Three semitones above 19000 is about 22595, which is clamped. If that pitch were remembered,
    // one notch down would still lie above 20000 and the next line would not move.
    EXPECT_EQ(stepper.step(frequency, 19000, 3), 20000);
    EXPECT_EQ(stepper.step(frequency, 20000, -1), 18877);  // 20000 / 2^(1/12), not from beyond
    // The knob was dragged meanwhile: the next notch starts from what it shows.
    EXPECT_EQ(stepper.step(frequency, 100, 1), 106);
    // Several notches in one event.
    EXPECT_EQ(stepper.step(frequency, 55, 12), 110);
}

TEST(KnobSteps, StepsAreClampedToTheRangeOrTheList) {
    controls::RotaryKnobState amount(PatchKey::osc_amount, {0, 10}, 5);
    amount.step_by(1);
    EXPECT_EQ(amount.entry_text(), "6");
    amount.step_by(controls::page_steps);
    EXPECT_EQ(amount.entry_text(), "10");
    // The result is 7 because the steps beyond 10 were discarded, not stored.
    amount.step_by(-3);
    EXPECT_EQ(amount.entry_text(), "7");

    controls::DiscreteKnobState crush(controls::control_for(PatchKey::bit_depth), Value("36"));
    // Positive steps move towards the end of the list, which for this knob means a smaller number.
    crush.step_by(1);
    EXPECT_EQ(crush.option(), "24");
    crush.step_by(controls::page_steps);
    EXPECT_EQ(crush.option(), "4");
    crush.step_by(-3);
    EXPECT_EQ(crush.option(), "8");
    // Going back past the first option stops there and does not wrap round to the end.
    crush.step_by(-20);
    EXPECT_EQ(crush.option(), "36");
}

TEST(KnobSteps, DefaultsComeFromTheParameterTable) {
    EXPECT_EQ(controls::table_default(PatchKey::base_frequency), Value(55));
    EXPECT_EQ(controls::table_default(PatchKey::osc_amount), Value(5));
    EXPECT_EQ(controls::table_default(PatchKey::bit_depth), Value("36"));
}

}  // namespace
