/*
 * Compares the panel's control table with lists written out by hand: which patch keys have a
 * control, in what order they stand, and what kind, range or options each control has. Some tests
 * read CONTROL_TABLE directly, others call the functions beside it, such as knob_normalised, which
 * turns a given value into the one a control takes. Order counts as much as content, since the
 * expected lists are compared position by position. No test leaves state behind for another.
 */
#include "controls/control_table.h"
#include "controls/discrete_rules.h"
#include "controls/panel_params.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <set>
#include <vector>

namespace {

using namespace quorvane;
using controls::ControlKind;

TEST(ControlTable, EveryPatchKeyHasExactlyOneControl) {
    // A multiset keeps repeats, so a key listed twice counts 2 and fails just as a missing key,
    // counting 0, does. A plain set would hide the double entry.
    std::multiset<PatchKey> keys;
    for (const auto& c : controls::CONTROL_TABLE) keys.insert(c.key);
    for (PatchKey key : all_patch_keys()) EXPECT_EQ(keys.count(key), 1u) << patch_key_name(key);
}

TEST(ControlTable, KnobRegistryOrderIsTheBuildOrder) {
    // Thirteen of the eighteen controls: the rotary knobs and the discrete bit depth. The five
    // switches are left out, so a new knob has to be added here in its place as well as to the
    // rows further down.
    const std::array<PatchKey, 13> expected = {
        PatchKey::base_frequency,  PatchKey::osc_amount,    PatchKey::num_layers,
        PatchKey::layer_detune,    PatchKey::layer_amp,     PatchKey::drift_amount,
        PatchKey::random_drift,    PatchKey::glitch_chance, PatchKey::glitch_amount,
        PatchKey::bit_depth,       PatchKey::saturation,    PatchKey::dropouts,
        PatchKey::duration_minutes};
    EXPECT_EQ(controls::knob_registry_order(), expected);
}

TEST(ControlTable, HarmonicsStandsAboveFmRateInOscB) {
    // The filter keeps the table's order, so the one comparison checks both which controls belong
    // to the group and how they follow each other.
    std::vector<PatchKey> osc_b;
    for (const auto& c : controls::CONTROL_TABLE) {
        if (c.group == controls::Group::osc_b) osc_b.push_back(c.key);
    }
    EXPECT_EQ(osc_b, (std::vector<PatchKey>{PatchKey::num_layers, PatchKey::layer_detune,
                                            PatchKey::layer_amp, PatchKey::harmonics_switch,
                                            PatchKey::fm_rate_switch}));
}

TEST(ControlTable, BuildingThePanelFromTheDefaultsChangesNothing) {
    // A default-constructed ParamSet holds the defaults. If a default lay outside its control's
    // range or between two steps, the panel would start on a patch that differs from it.
    EXPECT_EQ(controls::panel_start_params(), ParamSet{});
    // Each switch starts on one of its own options.
    for (PatchKey key : controls::SWITCH_KEYS) {
        const auto& control = controls::control_for(key);
        // Ends the test at the first key that is not a switch, as the search through its options
        // below would say nothing useful about it.
        ASSERT_EQ(control.kind, ControlKind::switch_);
        EXPECT_NE(
            std::find(control.options.begin(), control.options.end(), ParamSet{}[key].as_text()),
            control.options.end())
            << patch_key_name(key);
    }
}

TEST(ControlTable, KnobNormalisedFollowsEachKindOfControl) {
    struct Case {
        PatchKey key;
        Value given;
        Value expected;
    };
    // Rotary values are clamped and made whole: 1e9 stops at 20000, 9.5 layers at 5, and true
    // counts as 1. A discrete control swaps a value for its label only if the text form matches
    // one: the integer 16 becomes "16", while 16.0 reads "16.0", matches nothing and comes back
    // unchanged.
    const std::vector<Case> cases = {
        {PatchKey::base_frequency, Value(1e9), Value(20000)},
        {PatchKey::duration_minutes, Value(0), Value(1)},
        {PatchKey::num_layers, Value(9.5), Value(5)},
        {PatchKey::saturation, Value(true), Value(1)},
        {PatchKey::bit_depth, Value(16), Value("16")},
        {PatchKey::bit_depth, Value("16"), Value("16")},
        {PatchKey::bit_depth, Value("20"), Value("20")},  // no label: kept as given
        {PatchKey::bit_depth, Value(16.0), Value(16.0)},
        {PatchKey::bit_depth, Value{}, Value{}},
        {PatchKey::sample_rate_switch, Value(48000),
         Value(48000)},  // switches take their text elsewhere
        {PatchKey::osc_rate_switch, Value("FAST"), Value("FAST")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controls::knob_normalised(c.key, c.given), c.expected) << patch_key_name(c.key);
    }
    // A rotary knob refuses text with a TypeError, even text that reads as a number.
    EXPECT_THROW(controls::knob_normalised(PatchKey::layer_amp, Value("3")), TypeError);
}

// Every control's range and step, or its options, written out once here: what the panel offers,
// and what a card, --set and the knobs clamp and round to. A range that moved (the layers down to
// 0, a minute more) would give takes the panel's own knobs could never make. Each rotary knob
// takes its ends, clamps beyond them and rounds to its whole step, halves to even.
TEST(ControlTable, EveryControlsRangeAndStep) {
    // min and max stay 0 for switches and discrete controls, where the loop never reads them;
    // options stays empty for rotary knobs, where it is still compared.
    struct Row {
        PatchKey key;
        ControlKind kind;
        double min = 0, max = 0;
        std::vector<std::string_view> options = {};
    };
    const std::vector<std::string_view> low_med_high = {"LOW", "MED", "HIGH"};
    const std::vector<Row> rows = {
        {PatchKey::base_frequency, ControlKind::rotary, 20, 20000},
        {PatchKey::osc_amount, ControlKind::rotary, 0, 10},
        {PatchKey::osc_rate_switch, ControlKind::switch_, 0, 0, low_med_high},
        {PatchKey::num_layers, ControlKind::rotary, 1, 5},
        {PatchKey::layer_detune, ControlKind::rotary, 0, 10},
        {PatchKey::layer_amp, ControlKind::rotary, 0, 10},
        {PatchKey::harmonics_switch, ControlKind::switch_, 0, 0, low_med_high},
        {PatchKey::fm_rate_switch, ControlKind::switch_, 0, 0, low_med_high},
        {PatchKey::drift_amount, ControlKind::rotary, 0, 10},
        {PatchKey::random_drift, ControlKind::rotary, 0, 10},
        {PatchKey::glitch_chance, ControlKind::rotary, 0, 10},
        {PatchKey::glitch_amount, ControlKind::rotary, 0, 10},
        {PatchKey::bit_depth, ControlKind::discrete, 0, 0,
         {"36", "24", "16", "14", "12", "10", "8", "6", "5", "4"}},
        {PatchKey::saturation, ControlKind::rotary, 0, 10},
        {PatchKey::dropouts, ControlKind::rotary, 0, 10},
        {PatchKey::duration_minutes, ControlKind::rotary, 1, 20},
        {PatchKey::tape_speed_switch, ControlKind::switch_, 0, 0, {"HALF", "NORMAL", "DOUBLE"}},
        {PatchKey::sample_rate_switch, ControlKind::switch_, 0, 0,
         {"22050", "44100", "48000", "96000"}},
    };
    // Must come before the loop: it keeps CONTROL_TABLE[i] within bounds and makes a control added
    // without a row here fail.
    ASSERT_EQ(rows.size(), controls::CONTROL_TABLE.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const controls::ControlInfo& c = controls::CONTROL_TABLE[i];
        SCOPED_TRACE(patch_key_name(row.key));
        ASSERT_EQ(c.key, row.key);  // in build order
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_EQ(std::vector<std::string_view>(c.options.begin(), c.options.end()), row.options);
        // What follows is about ranges, which the rows state for rotary knobs only.
        if (row.kind != ControlKind::rotary) continue;
        EXPECT_EQ(c.range.min_val, row.min);
        EXPECT_EQ(c.range.max_val, row.max);
        EXPECT_EQ(c.range.step, 1.0);
        EXPECT_TRUE(c.range.integer);
        // Values go in as doubles, as an unrounded input would, and are compared with whole-number
        // Values.
        const auto taken = [&](double v) { return controls::knob_normalised(row.key, Value(v)); };
        EXPECT_EQ(taken(row.min), Value(static_cast<std::int64_t>(row.min)));
        EXPECT_EQ(taken(row.max), Value(static_cast<std::int64_t>(row.max)));
        EXPECT_EQ(taken(row.min - 1), Value(static_cast<std::int64_t>(row.min)));
        EXPECT_EQ(taken(row.max + 1), Value(static_cast<std::int64_t>(row.max)));
        // Halves to the even neighbour: 1.5 and 2.5 both to 2.
        const auto even = [](double half) {
            // A half less 0.5 is the whole number just below it. For 2.5 that is 2, even and kept;
            // for 1.5 it is 1, odd, so the answer is 2. No row has a negative minimum, so the
            // remainder is 0 or 1.
            const auto below = static_cast<std::int64_t>(half - 0.5);
            return Value(below % 2 == 0 ? below : below + 1);
        };
        // Two neighbouring halves are needed to tell this rule from rounding halves up: from a
        // minimum of 0, 0.5 goes down to 0 and 1.5 up to 2; from 1, both 1.5 and 2.5 go to 2.
        EXPECT_EQ(taken(row.min + 0.5), even(row.min + 0.5));
        EXPECT_EQ(taken(row.min + 1.5), even(row.min + 1.5));
        // A quarter above a step must fall back to it, which rounding up would not do.
        EXPECT_EQ(taken(row.min + 1.25), Value(static_cast<std::int64_t>(row.min) + 1));
    }
}

TEST(ControlTable, DefaultCaptionReplacesUnderscores) {
    EXPECT_EQ(controls::default_caption("base_frequency"), "base frequency");
    // Each underscore gives one space, and leading ones are not trimmed.
    EXPECT_EQ(controls::default_caption("__x"), "  x");
}

}  // namespace
