/*
 * Holds the table that ties patch keys to panel controls against the list of all patch keys, fixed
 * expected orders and the defaults of an empty ParamSet. The tests share no state. Each reads the
 * table directly or through a lookup built on it, so a row that is added, moved or retyped fails
 * in the test for that property.
 */
#include "controls/control_table.h"
#include "controls/discrete_rules.h"
#include "controls/panel_params.h"

#include "params/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace quorvane;
using controls::ControlKind;

TEST(ControlTable, EveryPatchKeyHasExactlyOneControl) {
    // A multiset keeps duplicates, so a key without a control counts 0 and a key with two controls
    // counts 2. A plain set would hide the second case.
    std::multiset<PatchKey> keys;
    for (const auto& c : controls::CONTROL_TABLE) keys.insert(c.key);
    for (PatchKey key : all_patch_keys()) EXPECT_EQ(keys.count(key), 1u) << patch_key_name(key);
}

TEST(ControlTable, KnobRegistryOrderIsTheBuildOrder) {
    const std::array<PatchKey, 13> expected = {
        PatchKey::base_frequency,  PatchKey::osc_amount,    PatchKey::num_layers,
        PatchKey::layer_detune,    PatchKey::layer_amp,     PatchKey::drift_amount,
        PatchKey::random_drift,    PatchKey::glitch_chance, PatchKey::glitch_amount,
        PatchKey::bit_depth,       PatchKey::saturation,    PatchKey::dropouts,
        PatchKey::duration_minutes};
    EXPECT_EQ(controls::knob_registry_order(), expected);
}

TEST(ControlTable, HarmonicsStandsAboveFmRateInOscB) {
    std::vector<PatchKey> osc_b;
    for (const auto& c : controls::CONTROL_TABLE) {
        if (c.group == controls::Group::osc_b) osc_b.push_back(c.key);
    }
    EXPECT_EQ(osc_b, (std::vector<PatchKey>{PatchKey::num_layers, PatchKey::layer_detune,
                                            PatchKey::layer_amp, PatchKey::harmonics_switch,
                                            PatchKey::fm_rate_switch}));
}

TEST(ControlTable, BuildingThePanelFromTheDefaultsChangesNothing) {
    EXPECT_EQ(controls::panel_start_params(), ParamSet{});
    // Each switch starts on one of its own options.
    for (PatchKey key : controls::SWITCH_KEYS) {
        const auto& control = controls::control_for(key);
        // The test stops here if the kind is wrong, because searching the options below only makes
        // sense for a switch.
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
    // Rotary knobs clamp: 1e9 ends at 20000, and 9.5 layers end at 5. For the bit depth knob the
    // whole number 16 becomes its label "16", while the real 16.0 matches no label and comes back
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
    // A rotary knob does not parse text here, not even text that reads as a number.
    EXPECT_THROW(controls::knob_normalised(PatchKey::layer_amp, Value("3")), TypeError);
}

TEST(ControlTable, DefaultCaptionReplacesUnderscores) {
    EXPECT_EQ(controls::default_caption("base_frequency"), "base frequency");
    // Each underscore gives one space, and leading spaces are neither trimmed nor merged.
    EXPECT_EQ(controls::default_caption("__x"), "  x");
}

}  // namespace
