#include "render/damage_stages.h"

#include "base/error.h"
#include "render/drone_signal.h"
#include "prepare/prepared_drone.h"
#include "prepare/prepared_parts.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

const std::vector<double> probe = {-3.7, -1.0, -0.3,  -0.0, 0.0, 1e-9,
                                   0.2,  0.5,  0.999, 1.0,  2.5, 3.7};

TEST(Saturation, NoAmountPassesEverySampleThroughUntouched) {
    for (std::int64_t amount : {0, -1, -100}) {
        std::vector<double> x = probe;
        apply_saturation(x, amount);
        EXPECT_EQ(x, probe) << amount;
    }
}

TEST(Saturation, TanhOfTheDrivenSampleAndBoundedByOne) {
    const struct {
        std::int64_t amount;
        double drive;
    } cases[] = {{1, 1.35}, {5, 2.75}, {10, 4.5}};
    for (const auto& c : cases) {
        std::vector<double> x = probe;
        apply_saturation(x, c.amount);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double expected = std::tanh(probe[i] * c.drive);
            EXPECT_NEAR(x[i], expected, 4e-16 * std::fabs(expected) + 1e-300)
                << c.amount << " " << probe[i];
            EXPECT_LE(std::fabs(x[i]), 1.0);
        }
    }
}

TEST(BitCrush, LabelsThatMeanNoCrushPassThrough) {
    const Value labels[] = {
        Value("36"),    Value(32),    Value(100),
        Value("32"),    Value("abc"), Value("24.0"),
        Value("44.1k"), Value(""),    Value(WholeNumber::parse("1000000000000000000000000"))};
    for (const Value& label : labels) {
        std::vector<double> x = probe;
        x.push_back(0.123456789);
        const std::vector<double> before = x;
        apply_bitcrush_by_depth(x, label);
        EXPECT_EQ(x, before);
        EXPECT_FALSE(bitcrush_levels(label).has_value());
    }
}

TEST(BitCrush, GridStepPerLabel) {
    const struct {
        Value label;
        double levels;
    } cases[] = {
        {Value("24"), 0x1p24}, {Value(31), 0x1p24}, {Value(25), 0x1p24},   {Value("16"), 65536.0},
        {Value("14"), 16384},  {Value("12"), 4096}, {Value("4"), 16},      {Value("5"), 32},
        {Value(" 8 "), 256},   {Value(1), 4},       {Value(0), 4},         {Value(-3), 4},
        {Value("-3"), 4},      {Value(true), 4},    {Value(24.9), 0x1p24}, {Value(2), 4},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(bitcrush_levels(c.label), std::optional<double>(c.levels)) << c.levels;
        // Samples given in steps of this label's grid (exact: the grid is a power of two), each
        // with the grid point it must land on: the nearest, halves to the even one, negative
        // samples alike, and nothing clipped (3.x stays beyond 1).
        const struct {
            double in, out;
        } steps[] = {
            {5.25, 5},   {5.75, 6},   {5.5, 6},   {6.5, 6},   {-5.25, -5}, {-5.75, -6},
            {-5.5, -6},  {-6.5, -6},  {0.25, 0},  {0.75, 1},  {-0.75, -1}, {2.5, 2},
            {3 * c.levels + 0.5, 3 * c.levels},   {3 * c.levels + 1.5, 3 * c.levels + 2},
            {-3 * c.levels - 0.75, -3 * c.levels - 1},
        };
        for (const auto& step : steps) {
            std::vector<double> x = {step.in / c.levels};
            apply_bitcrush_by_depth(x, c.label);
            EXPECT_EQ(x[0] * c.levels, step.out) << step.in << " steps of 1/" << c.levels;
        }
    }
}

TEST(BitCrush, HalfwaySamplesGoToTheEvenNeighbour) {
    const struct {
        double in, out;
    } cases[] = {{0.625, 0.5}, {0.875, 1.0}, {-0.625, -0.5}, {-0.875, -1.0},
                 {0.125, 0.0}, {0.375, 0.5}, {0.3, 0.25},    {0.2, 0.25}};
    for (const auto& c : cases) {
        std::vector<double> x = {c.in};
        apply_bitcrush_by_depth(x, Value("2"));
        EXPECT_EQ(x[0], c.out) << c.in;
    }
}

TEST(BitCrush, RejectedKindsOtherThanTextAreErrors) {
    const Value labels[] = {Value(), Value(ValueList{Value(16)}),
                            Value(ValueMembers{{"bits", Value(16)}}), Value(std::nan("")),
                            Value(INFINITY)};
    for (const Value& label : labels) {
        std::vector<double> x = probe;
        EXPECT_THROW(apply_bitcrush_by_depth(x, label), Error) << kind_name(label);
    }
}

TEST(Dropouts, LengthInSamplesTruncatesTheRealProduct) {
    const struct {
        double ms;
        std::int64_t sr;
        double samples;
    } cases[] = {{350, 44100, 15434}, {70, 22050, 1543}, {599, 96000, 57504}, {50, 1000, 50}};
    for (const auto& c : cases) EXPECT_EQ(dropout_length(c.ms, c.sr), c.samples) << c.ms;
}

TEST(Dropouts, CountFollowsAmountAndLength) {
    const struct {
        std::int64_t amount;
        std::int64_t seconds;
        std::size_t count;
    } cases[] = {{1, 120, 10}, {5, 120, 50}, {8, 120, 80}, {10, 120, 80},
                 {1, 60, 5},   {1, 5, 1},    {3, 11, 2}};
    for (const auto& c : cases) {
        // 22050 Hz: a dropout is at least 1543 samples long, so only one cut at the very end can
        // fall short of five samples and be skipped.
        const std::int64_t n = c.seconds * 22050;
        const auto planned = plan_dropouts(n, 22050, c.amount, 7);
        EXPECT_GE(planned.size() + 1, c.count) << c.amount << " " << c.seconds;
        EXPECT_LE(planned.size(), c.count) << c.amount << " " << c.seconds;
    }
}

TEST(Dropouts, NoAmountMeansNoDropoutAndAnUntouchedSignal) {
    for (std::int64_t amount : {0, -5}) {
        EXPECT_TRUE(plan_dropouts(120000, 1000, amount, 1).empty());
        std::vector<double> x = probe;
        apply_dropouts(x, 1000, amount, 1);
        EXPECT_EQ(x, probe);
    }
}

TEST(Dropouts, EachDropoutLiesWithinTheSignalWithItsDrawnLengthAndLevel) {
    const struct {
        std::int64_t amount;
        float level;
    } cases[] = {{1, 0.77f}, {4, 0.53f}, {10, 0.05f}};
    for (const auto& c : cases) {
        const std::int64_t sr = 22050;
        const std::int64_t n = 120 * sr;
        const auto planned = plan_dropouts(n, sr, c.amount, 99);
        ASSERT_FALSE(planned.empty());
        for (const Dropout& d : planned) {
            EXPECT_GE(d.start, 0);
            EXPECT_LE(d.end, n);
            if (d.end < n) {
                EXPECT_GE(d.end - d.start, dropout_length(50.0 + 20.0 * c.amount, sr));
                EXPECT_LE(d.end - d.start, dropout_length(399.0 + 20.0 * c.amount, sr));
            }
            EXPECT_EQ(d.fade, 200);
            EXPECT_EQ(d.level, c.level) << c.amount;
        }
    }
}

TEST(Dropouts, StartAmongTheLastFourSamplesIsSkippedAndLateOnesAreCut) {
    // Ten samples at 1000 Hz: every dropout (70 ms or more) runs past the end and is cut there;
    // it survives only when at least five samples remain after its start.
    bool saw_kept = false, saw_skipped = false;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        const auto planned = plan_dropouts(10, 1000, 1, seed);
        ASSERT_LE(planned.size(), 1u);
        if (planned.empty()) {
            saw_skipped = true;
            continue;
        }
        saw_kept = true;
        const Dropout& d = planned[0];
        EXPECT_EQ(d.end, 10);
        EXPECT_LE(d.start, 5);
        EXPECT_EQ(d.fade, d.end - d.start);
    }
    EXPECT_TRUE(saw_kept);
    EXPECT_TRUE(saw_skipped);
}

TEST(Dropouts, EnvelopeDropsToSilenceAtTheEdgesAndHoldsTheLevelInside) {
    Dropout d;
    d.start = 1000;
    d.end = 1000 + 15434;
    d.fade = 200;
    d.level = static_cast<float>(1.0 - 0.23);
    const std::int64_t length = d.end - d.start;
    EXPECT_EQ(d.envelope(0), 0.0f);
    EXPECT_EQ(d.envelope(length - 1), 0.0f);
    EXPECT_EQ(d.envelope(199), d.level);  // the ramp's last value is exactly 1
    EXPECT_EQ(d.envelope(length - 200), d.level);
    EXPECT_EQ(static_cast<double>(d.envelope(5000)), 0.7699999809265137);
    EXPECT_EQ(d.envelope(100), d.level * static_cast<float>(100 * (1.0 / 199)));
    EXPECT_EQ(d.envelope(length - 1 - 100), d.envelope(100));
    for (std::int64_t j = 1; j < 200; ++j) EXPECT_GT(d.envelope(j), d.envelope(j - 1)) << j;
}

// A dropout shorter than two fades multiplies the rising and the falling ramp. Worked by hand:
// with a fade of the whole length L the envelope is level * j/(L-1) * (L-1-j)/(L-1), exact in 32
// bits for the level 0.75 and L - 1 a power of two.
TEST(Dropouts, ShortDropoutsMultiplyBothRamps) {
    const struct {
        std::int64_t length;
        std::vector<float> envelope;
    } exact[] = {
        {5, {0, 0.140625f, 0.1875f, 0.140625f, 0}},  // 0.75 * {0, 3, 4, 3, 0} / 16
        {9, {0, 0.08203125f, 0.140625f, 0.17578125f, 0.1875f, 0.17578125f, 0.140625f, 0.08203125f,
             0}},  // 0.75 * {0, 7, 12, 15, 16, ...} / 64
    };
    for (const auto& c : exact) {
        Dropout d;
        d.start = 100;
        d.end = 100 + c.length;
        d.fade = c.length;
        d.level = 0.75f;
        for (std::int64_t j = 0; j < c.length; ++j)
            EXPECT_EQ(d.envelope(j), c.envelope[static_cast<std::size_t>(j)]) << c.length << " " << j;
    }

    // The level of amount 1 (0.77 in 32 bits) and ramps that are not exact: the same products to
    // the 32-bit rounding. 37 and 200: the fade is the whole dropout; 399: two fades of 200 that
    // meet in sample 199, the one at the full level.
    const double level = 0.7699999809265137;
    const struct {
        std::int64_t length, fade, j;
        double expected;
    } inexact[] = {
        {37, 37, 18, level * 0.25},
        {37, 37, 9, level * (9.0 / 36) * (27.0 / 36)},
        {200, 200, 100, level * (100.0 / 199) * (99.0 / 199)},
        {200, 200, 1, level * (1.0 / 199) * (198.0 / 199)},
        {399, 200, 199, level},
        {399, 200, 100, level * (100.0 / 199)},
        {399, 200, 299, level * (99.0 / 199)},
        {399, 200, 0, 0},
        {399, 200, 398, 0},
    };
    for (const auto& c : inexact) {
        Dropout d;
        d.start = 0;
        d.end = c.length;
        d.fade = c.fade;
        d.level = 0.77f;
        EXPECT_NEAR(d.envelope(c.j), c.expected, 4e-7) << c.length << " " << c.j;
    }
}

TEST(Dropouts, AppliedBlockByBlockEqualsAppliedWhole) {
    const std::int64_t sr = 1000, n = 120 * sr;
    std::vector<double> whole(static_cast<std::size_t>(n), 1.0);
    apply_dropouts(whole, sr, 6, 3);
    const auto planned = plan_dropouts(n, sr, 6, 3);
    std::vector<double> blocks(static_cast<std::size_t>(n), 1.0);
    for (std::int64_t first = 0; first < n; first += 777) {
        const auto len = static_cast<std::size_t>(std::min<std::int64_t>(777, n - first));
        apply_dropouts(std::span(blocks).subspan(static_cast<std::size_t>(first), len), first,
                       planned);
    }
    EXPECT_EQ(blocks, whole);
    // Inside dropouts the signal is lowered, never raised; elsewhere untouched.
    std::size_t lowered = 0;
    for (double x : whole) {
        EXPECT_LE(x, 1.0);
        EXPECT_GE(x, 0.0);
        lowered += x < 1.0;
    }
    EXPECT_GT(lowered, 0u);
}

// The damage stages in the render's order on its own block, crushed and saturated with dropouts:
// tanh(x * (1 + 0.35 * amount)), then that to the nearest of 2^bits steps, then the dropouts'
// envelope, then the fixed gain. The same drone made without damage gives the x they work on.
// Another order (the crush ahead of the saturation, as total-ruin and old-radio would sound)
// gives other samples nearly everywhere.
TEST(DamageStages, TheRenderSaturatesThenCrushesThenDropsOut) {
    constexpr std::int64_t amount = 6;
    constexpr double levels = 32;  // bit crush "5"
    const ParamSet patch = test::short_patch(
        {{PatchKey::saturation, amount}, {PatchKey::bit_depth, "5"}, {PatchKey::dropouts, 4}});
    const PreparedDrone drone = prepare_drone({patch, 12, {}});
    const DroneSignal& damaged = drone.parts().signal;
    ASSERT_EQ(damaged.plan.crush_levels, std::optional<double>(levels));
    ASSERT_FALSE(damaged.dropouts.empty());
    DroneSignal undamaged = damaged;
    undamaged.plan.saturation = 0;
    undamaged.plan.crush_levels.reset();
    undamaged.dropouts.clear();

    const auto n = static_cast<std::size_t>(damaged.plan.total_samples);
    std::vector<double> got(n), x(n);
    make_block(damaged, 0, got);
    make_block(undamaged, 0, x);
    std::vector<double> saturated(n), expected(n), other_order(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double before = x[i] / gain_minus_9_db;
        saturated[i] = std::tanh(before * (1.0 + 0.35 * amount));
        expected[i] = std::nearbyint(saturated[i] * levels) / levels;
        other_order[i] =
            std::tanh(std::nearbyint(before * levels) / levels * (1.0 + 0.35 * amount));
    }
    apply_dropouts(expected, 0, damaged.dropouts);
    apply_dropouts(other_order, 0, damaged.dropouts);
    std::size_t compared = 0, told_apart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Where the saturated sample lies at a half step, the last bit of x decides the step.
        const double steps = saturated[i] * levels;
        if (std::fabs(steps - std::floor(steps) - 0.5) < 1e-9) continue;
        ++compared;
        EXPECT_EQ(got[i], expected[i] * gain_minus_9_db) << "sample " << i;
        told_apart += std::fabs(other_order[i] - expected[i]) > 1e-3;
    }
    EXPECT_GT(compared, n - n / 1000);
    EXPECT_GT(told_apart, n / 2) << "the fixture does not tell the orders apart";
}

}  // namespace
}  // namespace quorvane
