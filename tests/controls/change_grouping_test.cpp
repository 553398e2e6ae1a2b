#include "controls/change_grouping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quorvane;
using controls::GestureGrouping;
using controls::KnobChange;

// Each entry is one event: 'b' a gesture of its own (key, typed text), 'p' a press, 'w' a wheel
// event continuing its burst, 'W' a wheel event that starts a new burst, 'c' a double-click. The
// serials tell which events share an undo step.
std::vector<std::uint64_t> serials(const char* script) {
    GestureGrouping grouping;
    std::vector<std::uint64_t> out;
    for (const char* c = script; *c != '\0'; ++c) {
        switch (*c) {
        case 'b': out.push_back(grouping.begin()); break;
        case 'p': out.push_back(grouping.press()); break;
        case 'w': out.push_back(grouping.wheel(false)); break;
        case 'W': out.push_back(grouping.wheel(true)); break;
        case 'c': out.push_back(grouping.double_click()); break;
        }
    }
    return out;
}

TEST(GestureGrouping, WheelBurstsAndDragsGroupOtherGesturesStandAlone) {
    EXPECT_EQ(serials("bbb"), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(serials("Www"), (std::vector<std::uint64_t>{1, 1, 1}));
    EXPECT_EQ(serials("wwWw"), (std::vector<std::uint64_t>{1, 1, 2, 2}));
    EXPECT_EQ(serials("wwbw"), (std::vector<std::uint64_t>{1, 1, 2, 3}));  // a key between bursts
    EXPECT_EQ(serials("pp"), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(serials("pcb"), (std::vector<std::uint64_t>{1, 1, 2}));
    EXPECT_EQ(serials("bc"), (std::vector<std::uint64_t>{1, 2}));  // no click before it
    EXPECT_EQ(serials("wc"), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(serials("pcc"), (std::vector<std::uint64_t>{1, 1, 2}));
    EXPECT_EQ(serials("pw"), (std::vector<std::uint64_t>{1, 2}));
}

TEST(KnobChanges, OnlyTheSameGestureOnTheSameKnobMerges) {
    const KnobChange first{PatchKey::base_frequency, Value(55), Value(56), 4};
    struct Case {
        KnobChange next;
        bool merges;
    };
    const std::vector<Case> cases = {
        {{PatchKey::base_frequency, Value(56), Value(60), 4}, true},
        {{PatchKey::base_frequency, Value(56), Value(60), 5}, false},
        {{PatchKey::osc_amount, Value(5), Value(6), 4}, false},
    };
    for (const Case& c : cases) {
        KnobChange into = first;
        EXPECT_EQ(controls::merge_knob_change(into, c.next), c.merges);
        EXPECT_EQ(into.before, Value(55));
        EXPECT_EQ(into.after, c.merges ? Value(60) : Value(56));
    }

    KnobChange drag = first;
    controls::merge_knob_change(drag, {PatchKey::base_frequency, Value(56), Value(55), 4});
    EXPECT_TRUE(controls::changes_nothing(drag));  // dragged back to where it began
}

}  // namespace
