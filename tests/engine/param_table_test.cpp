/*
 * Checks that the parameter table agrees with the key list, the default patch and the render plan.
 * The plan tests change one key of a default ParamSet through plan_with and compare fields of the
 * resulting plan with figures written out by hand. Walking PARAM_TABLE and looking up the matching
 * row means that a listed label or a rotary key without a row fails. The tests share no state, so
 * they can run in any order.
 */
#include "params/labels.h"
#include "params/param_set.h"
#include "params/param_table.h"
#include "render/render_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

// The plan of the default patch with one key changed.
RenderPlan plan_with(PatchKey key, Value value) {
    // Built anew on each call, so a key changed for one case does not carry over into the next.
    ParamSet params;
    params.set(key, std::move(value));
    return plan_render(params);
}

// Lets whole-number plan fields fit the double-returning functions of the rotary cases. The
// conversion is exact up to 2^53, far above the 4 used there.
double as_double(std::int64_t n) { return static_cast<double>(n); }

// Compares whole labels, case included, so "med" is not found where only "MED" is offered.
bool offers(const ParamInfo& param, std::string_view label) {
    return std::find(param.options.begin(), param.options.end(), label) != param.options.end();
}

TEST(ParamTable, EveryKeyInOrderWithItsNameAndADefaultItsControlOffers) {
    // Asserted first because the loop indexes the key list by table position and would run past
    // the end of a shorter list.
    ASSERT_EQ(PARAM_TABLE.size(), all_patch_keys().size());
    const ParamSet defaults;
    for (std::size_t i = 0; i < PARAM_TABLE.size(); ++i) {
        const ParamInfo& param = PARAM_TABLE[i];
        SCOPED_TRACE(param.name);
        // The table, the key list and the defaults are matched by position, so a key added to one
        // must go in the same place in the others. The name lookup is checked both ways, from key
        // to name and back.
        EXPECT_EQ(param.key, all_patch_keys()[i]);
        EXPECT_EQ(patch_key_name(param.key), param.name);
        EXPECT_EQ(patch_key_from_name(param.name), param.key);
        EXPECT_EQ(PATCH_DEFAULTS[i].key, param.key);
        EXPECT_EQ(PATCH_DEFAULTS[i].name, param.name);

        // Taken from a freshly built set, not from the table, so the checks below tie what a new
        // patch holds to what its control can show.
        const Value& start = defaults[param.key];
        if (param.control == ControlKind::rotary) {
            // A whole number within the knob's range, which steps by whole numbers.
            EXPECT_EQ(param.value_kind, ValueKind::whole);
            // Stops the test if the default is of another kind, since as_whole() below needs a
            // whole number.
            ASSERT_TRUE(start.is_whole());
            const double number = start.as_whole().to_double();
            EXPECT_LE(param.range.min_val, number);
            EXPECT_LE(number, param.range.max_val);
            // Strict, because a range with equal ends would leave the knob nothing to turn.
            EXPECT_LT(param.range.min_val, param.range.max_val);
            EXPECT_EQ(param.range.step, 1.0);
            EXPECT_TRUE(param.range.integer);
            EXPECT_TRUE(param.options.empty());
            EXPECT_EQ(param.reading, LabelReading::none);
        } else {
            // Text, one of the control's own labels, each of which it offers once.
            EXPECT_EQ(param.value_kind, ValueKind::text);
            ASSERT_TRUE(start.is_text());
            EXPECT_TRUE(offers(param, start.as_text())) << start.as_text();
            // The table's own idea of its default label must be the text that a new set starts
            // with.
            EXPECT_EQ(default_label(param), start.as_text());
            // Each label is counted among all the options, itself included, so a label listed
            // twice counts 2 and fails.
            for (std::string_view label : param.options)
                EXPECT_EQ(std::count(param.options.begin(), param.options.end(), label), 1);
            EXPECT_NE(param.reading, LabelReading::none);
            // Meanings are found by the index of their label, so the two lists must be equally
            // long. A control with another reading has to leave the list empty.
            if (param.reading == LabelReading::listed)
                EXPECT_EQ(param.meanings.size(), param.options.size());
            else
                EXPECT_TRUE(param.meanings.empty());
        }
    }
}

// What every listed label stands for, and that the render's plan takes exactly that (scaled as
// the table says); any other text stands for the default option's meaning.
TEST(ParamTable, EachListedLabelsMeaningReachesThePlan) {
    // A label's meaning and its figure in the plan are kept apart because they can differ:
    // harmonics "LOW" means 0.15 but reaches fm_depth_hz as 0.15 * 1.5. In the other rows the two
    // are equal.
    struct Case {
        PatchKey key;
        std::string_view label;
        double meaning;
        double (*planned)(const RenderPlan&);
        double in_plan;
    };
    // These lambdas capture nothing, which is what allows them to convert to the plain function
    // pointer in Case.
    const auto osc_rate = [](const RenderPlan& p) { return p.osc_rate_hz; };
    const auto fm_rate = [](const RenderPlan& p) { return p.fm_rate_hz; };
    const auto fm_depth = [](const RenderPlan& p) { return p.fm_depth_hz; };
    const auto tape = [](const RenderPlan& p) { return p.tape_speed; };
    // The harmonics products stay written out because the doubles are compared exactly, and a
    // rounded decimal need not match the product to the last bit.
    const std::vector<Case> cases = {
        {PatchKey::osc_rate_switch, "LOW", 0.003, osc_rate, 0.003},
        {PatchKey::osc_rate_switch, "MED", 0.01, osc_rate, 0.01},
        {PatchKey::osc_rate_switch, "HIGH", 0.03, osc_rate, 0.03},
        {PatchKey::fm_rate_switch, "LOW", 0.003, fm_rate, 0.003},
        {PatchKey::fm_rate_switch, "MED", 0.01, fm_rate, 0.01},
        {PatchKey::fm_rate_switch, "HIGH", 0.03, fm_rate, 0.03},
        // The harmonics depth times 1.5 Hz.
        {PatchKey::harmonics_switch, "LOW", 0.15, fm_depth, 0.15 * 1.5},
        {PatchKey::harmonics_switch, "MED", 0.35, fm_depth, 0.35 * 1.5},
        {PatchKey::harmonics_switch, "HIGH", 0.6, fm_depth, 0.6 * 1.5},
        {PatchKey::tape_speed_switch, "HALF", 0.5, tape, 0.5},
        {PatchKey::tape_speed_switch, "NORMAL", 1.0, tape, 1.0},
        {PatchKey::tape_speed_switch, "DOUBLE", 2.0, tape, 2.0},
    };
    for (const ParamInfo& param : PARAM_TABLE) {
        // Rotary keys and labels read as numbers have no listed meanings; the two tests below
        // cover them.
        if (param.reading != LabelReading::listed) continue;
        SCOPED_TRACE(param.name);
        for (std::size_t i = 0; i < param.options.size(); ++i) {
            // Both key and label must match, since the same label differs between keys: "LOW" is
            // 0.003 as a rate and 0.15 as harmonics.
            const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& c) {
                return c.key == param.key && c.label == param.options[i];
            });
            // Stops before the end iterator is dereferenced when a listed label has no row.
            ASSERT_NE(c, cases.end()) << param.options[i];
            // The same row is checked along three routes: the table by index, the lookup by label,
            // and the finished plan.
            EXPECT_EQ(param.meanings[i], c->meaning) << c->label;
            EXPECT_EQ(listed_meaning(param.key, c->label), c->meaning) << c->label;
            EXPECT_EQ(c->planned(plan_with(param.key, Value(c->label))), c->in_plan) << c->label;
        }
        // The fallback for text that is not exactly a label. For tape speed, whose default is
        // "NORMAL", "FAST" gives 1.0; for the rates, whose default is "MED", "low" gives 0.01 and
        // not the 0.003 of "LOW".
        const double otherwise = param.meanings[param.default_option];
        for (std::string_view odd : {"", "low", "FAST", " MED"})
            EXPECT_EQ(listed_meaning(param.key, odd), otherwise) << odd;
    }
    // The engine's own names for these readings give the same meanings.
    for (const Case& c : cases) {
        // Harmonics and tape speed have a function each, while the oscillator and FM rates share
        // switch_rate.
        const double named = c.key == PatchKey::harmonics_switch    ? harmonics_amount(c.label)
                             : c.key == PatchKey::tape_speed_switch ? tape_speed_factor(c.label)
                                                                    : switch_rate(c.label);
        EXPECT_EQ(named, c.meaning) << patch_key_name(c.key) << " " << c.label;
    }
}

// Labels that are numbers stand for the number they read as: samples per second, or the bits of
// the crush grid and the file they are written in.
TEST(ParamTable, NumericLabelsAreReadAsTheirNumbers) {
    const ParamInfo& rates = param_info(PatchKey::sample_rate_switch);
    ASSERT_EQ(rates.reading, LabelReading::whole_number);
    for (std::string_view label : rates.options) {
        // std::stoll reads the label apart from the plan's own reader, so "44100" has to arrive as
        // 44100 by both.
        EXPECT_EQ(plan_with(PatchKey::sample_rate_switch, Value(label)).sr,
                  std::stoll(std::string(label)));
    }

    // An empty levels means that the plan crushes nothing, which is different from a grid with
    // some number of levels.
    struct Crush {
        std::string_view label;
        std::optional<double> levels;
        SampleFormat format;
    };
    // Levels are two to the power of the bits, so "12" gives 4096. The format follows a coarser
    // rule: "36" is float, "24" is 24-bit PCM, and every row from "16" down is 16-bit PCM.
    const std::vector<Crush> crushes = {
        {"36", std::nullopt, SampleFormat::float32}, {"24", 0x1p24, SampleFormat::pcm24},
        {"16", 0x1p16, SampleFormat::pcm16},         {"14", 0x1p14, SampleFormat::pcm16},
        {"12", 0x1p12, SampleFormat::pcm16},         {"10", 0x1p10, SampleFormat::pcm16},
        {"8", 0x1p8, SampleFormat::pcm16},           {"6", 0x1p6, SampleFormat::pcm16},
        {"5", 0x1p5, SampleFormat::pcm16},           {"4", 0x1p4, SampleFormat::pcm16},
    };
    const ParamInfo& crush = param_info(PatchKey::bit_depth);
    ASSERT_EQ(crush.reading, LabelReading::whole_number);
    // The loop indexes the options by the rows' positions, so both lists must have the same length
    // first.
    ASSERT_EQ(crush.options.size(), crushes.size());
    for (std::size_t i = 0; i < crushes.size(); ++i) {
        const Crush& c = crushes[i];
        ASSERT_EQ(crush.options[i], c.label);  // in menu order
        const RenderPlan plan = plan_with(PatchKey::bit_depth, Value(c.label));
        EXPECT_EQ(plan.crush_levels, c.levels) << c.label;
        EXPECT_EQ(plan.format, c.format) << c.label;
    }
    // Labels beyond the list keep their reading: no crush from 32 bits, grids held to 2..24 bits,
    // and every other text written as 16-bit PCM.
    EXPECT_FALSE(plan_with(PatchKey::bit_depth, Value("40")).crush_levels.has_value());
    // 28 bits are below the no-crush limit but held to 24; 1 bit is raised to 2, which gives 4
    // levels.
    EXPECT_EQ(plan_with(PatchKey::bit_depth, Value("28")).crush_levels, 0x1p24);
    EXPECT_EQ(plan_with(PatchKey::bit_depth, Value("1")).crush_levels, 0x1p2);
    // The format goes by the exact text, so " 36" with a leading space is not "36", and "40" is
    // written as 16-bit PCM even though it has no crush grid.
    for (const Value& odd : {Value("40"), Value(" 36"), Value("abc"), Value("24.0")})
        EXPECT_EQ(sample_format_for(odd), SampleFormat::pcm16);
}

// Every rotary key set to 4 reaches the plan as its table scaling says: drift 4 gives 2.0 Hz.
TEST(ParamTable, EveryRotaryKeyReachesThePlanByItsScale) {
    struct Case {
        PatchKey key;
        double (*planned)(const RenderPlan&);
        double in_plan;
    };
    // The test value 4 is a power of two, so multiplying a factor by it does not round, and
    // results such as 0.6 and 0.08 can be compared exactly.
    const std::vector<Case> cases = {
        {PatchKey::base_frequency,
         [](const RenderPlan& p) { return as_double(p.base_frequency); }, 4},
        {PatchKey::duration_minutes,
         [](const RenderPlan& p) { return as_double(p.duration_minutes); }, 4},
        {PatchKey::num_layers, [](const RenderPlan& p) { return as_double(p.num_layers); }, 4},
        {PatchKey::layer_detune, [](const RenderPlan& p) { return p.layer_detune_hz; }, 0.6},
        {PatchKey::layer_amp, [](const RenderPlan& p) { return p.layer_amp; }, 0.2},
        {PatchKey::drift_amount, [](const RenderPlan& p) { return p.drift_amount_hz; }, 2.0},
        {PatchKey::osc_amount, [](const RenderPlan& p) { return p.osc_depth_hz; }, 1.0},
        {PatchKey::glitch_chance, [](const RenderPlan& p) { return p.glitch_chance; }, 0.004},
        {PatchKey::glitch_amount, [](const RenderPlan& p) { return p.glitch_amount; }, 0.08},
        {PatchKey::random_drift, [](const RenderPlan& p) { return p.random_drift_amount; }, 0.01},
        {PatchKey::saturation, [](const RenderPlan& p) { return as_double(p.saturation); }, 4},
        {PatchKey::dropouts, [](const RenderPlan& p) { return as_double(p.dropouts); }, 4},
    };
    for (const ParamInfo& param : PARAM_TABLE) {
        if (param.control != ControlKind::rotary) continue;
        SCOPED_TRACE(param.name);
        const auto c = std::find_if(cases.begin(), cases.end(),
                                    [&](const Case& c) { return c.key == param.key; });
        ASSERT_NE(c, cases.end());
        // For these two kinds of scaling the number reaches the plan unscaled, so the factor is
        // left out of the expected figure.
        const bool read_whole =
            param.scale.kind == Scaling::whole || param.scale.kind == Scaling::whole_amount;
        // The figure computed below is right only for these kinds, so a rotary key with any other
        // scaling stops the test.
        ASSERT_TRUE(read_whole || param.scale.kind == Scaling::real_times);
        // Holds the table's factor to the handwritten figure, while the next check holds the plan
        // to it. A wrong factor and a factor wrongly applied therefore show up separately.
        EXPECT_EQ(read_whole ? 4.0 : 4.0 * param.scale.factor, c->in_plan);
        EXPECT_EQ(c->planned(plan_with(param.key, Value(4))), c->in_plan);
    }
    // A fraction reaches a real-scaled key whole and is cut off where the key is read whole.
    EXPECT_EQ(plan_with(PatchKey::drift_amount, Value(2.5)).drift_amount_hz, 1.25);
    // 2.5 layers become 2, while a drift of 2.5 keeps its half and gives 2.5 * 0.5 = 1.25 Hz.
    EXPECT_EQ(plan_with(PatchKey::num_layers, Value(2.5)).num_layers, 2);
}

}  // namespace
}  // namespace quorvane
