// Stereo takes: the layers spread across the field around the mono take's centre, every stage that
// is one tape's shared by both sides.

#include "flow/take_flow.h"
#include "prepare/prepared_take.h"
#include "render/stereo_field.h"
#include "render_support.h"
#include "take_value/take_stereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using namespace quorvane;

struct FlowedTake {
    std::vector<double> samples;  // interleaved, as the flow hands them on
    RenderSummary summary;
};

// The take of `patch` at this width with these ends, seed 77.
Take take_at(const ParamSet& patch, double width, TakeEnds ends = {}) {
    return Take{patch, 77, ends, width};
}

// What the flow hands on of `take`, its work split as `control` says.
FlowedTake flow_of(const Take& take, const RenderControl& control = {}) {
    FlowedTake flowed;
    std::int64_t next = 0;
    test::BlockSink blocks([&](std::int64_t first, std::span<const double> samples) {
        EXPECT_EQ(first, next);
        next += static_cast<std::int64_t>(samples.size()) / stereo_channels(take.stereo_width);
        flowed.samples.insert(flowed.samples.end(), samples.begin(), samples.end());
    });
    TakeSink* const sinks[] = {&blocks};
    flowed.summary = run_take_flow(take, control, sinks);
    return flowed;
}

std::vector<double> side(const std::vector<double>& frames, std::size_t c) {
    std::vector<double> x(frames.size() / 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = frames[2 * i + c];
    return x;
}

// A layer's place from its gains: -1 left, 1 right.
double place(const LayerGains& g) { return std::atan2(g.right, g.left) / (std::numbers::pi / 4) - 1; }

TEST(StereoField, LayersSpreadEvenlyAtConstantPowerInPlacesTheSeedKeeps) {
    bool first_left = false, first_right = false;
    for (const std::int64_t layers : {1, 2, 3, 5, 8}) {
        for (const double width : {25.0, 50.0, 100.0}) {
            for (std::uint64_t seed = 1; seed <= 8; ++seed) {
                SCOPED_TRACE(std::to_string(layers) + " layers, width " + std::to_string(width) +
                             ", seed " + std::to_string(seed));
                const std::vector<LayerGains> g = layer_gains(seed, layers, width);
                ASSERT_EQ(g.size(), static_cast<std::size_t>(layers));
                const double w = width / 100;
                for (const LayerGains& each : g)
                    EXPECT_NEAR(each.left * each.left + each.right * each.right, 2.0, 1e-14);
                // At one edge, then evenly on to the other (one layer: at an edge).
                EXPECT_NEAR(std::fabs(place(g.front())), w, 1e-12);
                for (std::int64_t l = 1; l < layers; ++l)
                    EXPECT_NEAR(place(g[static_cast<std::size_t>(l)]) -
                                    place(g[static_cast<std::size_t>(l - 1)]),
                                -2 * w / static_cast<double>(layers - 1) *
                                    (place(g.front()) > 0 ? 1 : -1),
                                1e-12);
                // A layer in the centre has the mono take's level on both sides, exactly.
                if (layers % 2 == 1 && layers > 1) {
                    EXPECT_EQ(g[static_cast<std::size_t>(layers / 2)].left, 1.0);
                    EXPECT_EQ(g[static_cast<std::size_t>(layers / 2)].right, 1.0);
                }
                const std::vector<LayerGains> again = layer_gains(seed, layers, width);
                for (std::size_t l = 0; l < g.size(); ++l) {
                    EXPECT_EQ(again[l].left, g[l].left);
                    EXPECT_EQ(again[l].right, g[l].right);
                }
                (place(g.front()) < 0 ? first_left : first_right) = true;
            }
        }
    }
    EXPECT_TRUE(first_left && first_right) << "the seed chooses the first layer's side";
    EXPECT_TRUE(layer_gains(1, 5, 0).empty());
}

// Without the layers' sound both sides are the mono take, sample for sample: the main tone in
// the centre, and the pitch, glitches, dropouts, peak limit and ends shared; the saturation and
// crush, acting on each side alone, find the same samples there.
TEST(StereoTake, WithoutLayersEachSideIsTheMonoTake) {
    const struct {
        const char* name;
        ParamSet patch;
        TakeEnds ends;
    } cases[] = {
        {"plain", test::short_patch({{PatchKey::layer_amp, 0}}), {}},
        {"every stage",
         test::short_patch({{PatchKey::layer_amp, 0},
                            {PatchKey::random_drift, 10},
                            {PatchKey::glitch_chance, 10},
                            {PatchKey::glitch_amount, 10},
                            {PatchKey::saturation, 4},
                            {PatchKey::bit_depth, "8"},
                            {PatchKey::dropouts, 10}}),
         {}},
        {"looped and faded, dropouts and glitches",
         test::short_patch({{PatchKey::layer_amp, 0},
                            {PatchKey::glitch_chance, 10},
                            {PatchKey::glitch_amount, 10},
                            {PatchKey::dropouts, 10}}),
         TakeEnds{1.5, 2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlowedTake mono = flow_of(take_at(c.patch, 0, c.ends));
        const FlowedTake stereo = flow_of(take_at(c.patch, 100, c.ends));
        EXPECT_EQ(mono.summary.channels, 1);
        EXPECT_EQ(stereo.summary.channels, 2);
        ASSERT_EQ(stereo.samples.size(), 2 * mono.samples.size());
        EXPECT_EQ(side(stereo.samples, 0), mono.samples);
        EXPECT_EQ(side(stereo.samples, 1), mono.samples);
    }
}

TEST(StereoTake, LayersMakeTheSidesDifferUnderOnePeakLimit) {
    // Loud layers: the limit acts, with one factor for both sides, so the louder side reaches the
    // ceiling and the image stays where it is.
    const ParamSet loud = test::short_patch({{PatchKey::num_layers, 5},
                                             {PatchKey::layer_amp, 10},
                                             {PatchKey::layer_detune, 10}});
    const FlowedTake take = flow_of(take_at(loud, 100));
    const std::vector<double> left = side(take.samples, 0), right = side(take.samples, 1);
    EXPECT_NE(left, right);
    double peak = 0;
    for (const double x : take.samples) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, 0.999, 1e-12);
    // The same samples whatever the blocks and threads.
    EXPECT_EQ(flow_of(take_at(loud, 100), test::work(1, 1000)).samples, take.samples);
    EXPECT_EQ(flow_of(take_at(loud, 100), test::work(3, 4103)).samples, take.samples);
}

TEST(StereoTake, EndsShapeBothSidesAlike) {
    const ParamSet patch = test::short_patch({{PatchKey::num_layers, 4}, {PatchKey::dropouts, 6}});
    const FlowedTake plain = flow_of(take_at(patch, 100));
    const FlowedTake ended = flow_of(take_at(patch, 100, TakeEnds{2, 3, 4}));
    const auto frames = static_cast<std::int64_t>(plain.samples.size() / 2);
    const std::int64_t sr = plain.summary.sample_rate;
    // Silence at both ends, on both sides.
    EXPECT_EQ(ended.samples[0], 0.0);
    EXPECT_EQ(ended.samples[1], 0.0);
    EXPECT_EQ(ended.samples[ended.samples.size() - 2], 0.0);
    EXPECT_EQ(ended.samples.back(), 0.0);
    // Past the loop and the fade-in, before the fade-out: the take as it was.
    for (std::int64_t n = 4 * sr; n < frames - 3 * sr; ++n)
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_EQ(ended.samples[static_cast<std::size_t>(2 * n) + c],
                      plain.samples[static_cast<std::size_t>(2 * n) + c])
                << "frame " << n;
}

TEST(StereoTake, WidthsOutOfRangeAndTakesTooLargeForTwoChannelsFailBeforeAnyWork) {
    for (const double width : {-1.0, 100.5, std::nan("")}) {
        SCOPED_TRACE(width);
        EXPECT_THROW(flow_of(take_at(test::short_patch(), width)), Error);
    }
    // 1.5e9 frames of 16 bits fit a WAV file once, not twice.
    ParamSet huge;
    huge.set(PatchKey::sample_rate_switch, 1250000);
    huge.set(PatchKey::duration_minutes, 20);
    huge.set(PatchKey::bit_depth, "16");
    try {
        prepare_take(Take{huge, std::nullopt, {}, 100});
        FAIL() << "a stereo take of 6 GB was prepared";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("The stereo render is too long for a WAV file"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
