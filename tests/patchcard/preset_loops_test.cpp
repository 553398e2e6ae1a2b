// Loops on every shipped preset: a loop changes only the take's head, the head keeps the take's
// character, and the seam cannot be told from the take's own steps.

#include "engine/render_support.h"
#include "flow/take_flow.h"
#include "patchcard/apply_card.h"
#include "patchcard/presets.h"
#include "controls/panel_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

using namespace quorvane;

struct FlowedTake {
    std::vector<double> samples;  // as the flow hands them on, before any file's conversion
    RenderSummary summary;
};

FlowedTake take_of(const ParamSet& patch, std::uint64_t seed, double loop_seconds,
                   double stereo_width = 0) {
    FlowedTake flowed;
    test::BlockSink blocks([&](std::int64_t, std::span<const double> block) {
        flowed.samples.insert(flowed.samples.end(), block.begin(), block.end());
    });
    Take take{patch, seed, {}, stereo_width};
    take.ends.loop_seconds = loop_seconds;
    TakeSink* const sinks[] = {&blocks};
    flowed.summary = run_take_flow(take, {}, sinks);
    return flowed;
}

// The largest |d| over the steps (order 1) or second differences (order 2) of `x`.
double largest(const std::vector<double>& x, int order) {
    double most = 0;
    for (std::size_t i = static_cast<std::size_t>(order); i < x.size(); ++i)
        most = std::max(most, order == 1 ? std::fabs(x[i] - x[i - 1])
                                         : std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]));
    return most;
}

TEST(PresetLoops, ALoopChangesOnlyTheHeadAndJoinsWithoutASeam) {
    for (const patchcard::Preset& preset :
         patchcard::list_presets(std::filesystem::path(SHIPPED_PRESETS_DIR))) {
        ParamSet patch =
            patchcard::apply_card_file(controls::panel_start_params(), preset.path.string()).params;
        patch.set(PatchKey::duration_minutes, 1);
        for (const std::uint64_t seed : {1, 2, 3}) {
            SCOPED_TRACE(preset.name + ", seed " + std::to_string(seed));
            const FlowedTake plain = take_of(patch, seed, 0);
            const FlowedTake looped = take_of(patch, seed, 4);
            const std::vector<double>& y = looped.samples;
            ASSERT_EQ(y.size(), plain.samples.size());
            const auto head = static_cast<std::size_t>(4 * plain.summary.sample_rate);

            // From the loop's length on, the take without the loop, scaled as a whole only when
            // its crossfade would pass the peak limit (the report line then says so).
            const double scale = looped.summary.loop_scale;
            std::size_t differ = 0;
            for (std::size_t i = head; i < y.size(); ++i) differ += y[i] != plain.samples[i] * scale;
            EXPECT_EQ(differ, 0u) << "of " << y.size() - head;
            if (scale != 1.0) std::cout << preset.name << " seed " << seed << ": scaled " << scale << "\n";

            // The last sample runs into the first as the take's own samples run into each other
            // just before its end (its last quarter second, waves of the lowest tone, which the loop
            // leaves as it is): a jump in level or phase would stand out far above them.
            const std::size_t n = y.size();
            const std::vector<double> end(y.end() - plain.summary.sample_rate / 4, y.end());
            EXPECT_LE(std::fabs(y[0] - y[n - 1]), largest(end, 1));
            EXPECT_LE(std::fabs(y[0] - 2 * y[n - 1] + y[n - 2]), largest(end, 2));
            EXPECT_LE(std::fabs(y[1] - 2 * y[0] + y[n - 1]), largest(end, 2));
        }
    }
}

// A stereo take's loop: one crossfade for both sides, each of which then changes only in its head
// and joins its own last sample to its first without a seam.
TEST(PresetLoops, AStereoLoopJoinsEachSideWithoutASeam) {
    for (const patchcard::Preset& preset :
         patchcard::list_presets(std::filesystem::path(SHIPPED_PRESETS_DIR))) {
        ParamSet patch =
            patchcard::apply_card_file(controls::panel_start_params(), preset.path.string()).params;
        patch.set(PatchKey::duration_minutes, 1);
        const FlowedTake plain = take_of(patch, 1, 0, 100);
        const FlowedTake looped = take_of(patch, 1, 4, 100);
        ASSERT_EQ(looped.samples.size(), plain.samples.size());
        const double scale = looped.summary.loop_scale;
        for (std::size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(preset.name + (c == 0 ? ", left" : ", right"));
            std::vector<double> y, x;
            for (std::size_t i = c; i < looped.samples.size(); i += 2) {
                y.push_back(looped.samples[i]);
                x.push_back(plain.samples[i]);
            }
            const auto head = static_cast<std::size_t>(4 * plain.summary.sample_rate);
            std::size_t differ = 0;
            for (std::size_t i = head; i < y.size(); ++i) differ += y[i] != x[i] * scale;
            EXPECT_EQ(differ, 0u) << "of " << y.size() - head;
            const std::size_t n = y.size();
            const std::vector<double> end(y.end() - plain.summary.sample_rate / 4, y.end());
            EXPECT_LE(std::fabs(y[0] - y[n - 1]), largest(end, 1));
            EXPECT_LE(std::fabs(y[0] - 2 * y[n - 1] + y[n - 2]), largest(end, 2));
            EXPECT_LE(std::fabs(y[1] - 2 * y[0] + y[n - 1]), largest(end, 2));
        }
    }
}

// A crushed take's head lies on the crush grid like the rest: the crossfade comes before the
// stages that quantise.
TEST(PresetLoops, ACrushedHeadStaysOnTheGrid) {
    for (const char* depth : {"8", "4"}) {
        SCOPED_TRACE(depth);
        ParamSet patch = controls::panel_start_params();
        patch.set(PatchKey::duration_minutes, 1);
        patch.set(PatchKey::bit_depth, depth);
        const FlowedTake looped = take_of(patch, 5, 4);
        const auto head = static_cast<std::size_t>(4 * looped.summary.sample_rate);
        const std::set<double> grid(looped.samples.begin() + static_cast<std::ptrdiff_t>(head),
                                    looped.samples.end());
        std::size_t off = 0;
        for (std::size_t i = 0; i < head; ++i) off += !grid.contains(looped.samples[i]);
        EXPECT_EQ(off, 0u) << "head samples off the " << grid.size() << " levels of the rest";
    }
}

}  // namespace
