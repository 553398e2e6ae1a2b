// Stereo takes of every shipped preset: a width of 0 is the mono take, any other spreads the
// layers so that the sides differ, and the sides summed keep the mono take's loudness.

#include "analysis/loudness.h"
#include "controls/panel_params.h"
#include "engine/render_support.h"
#include "flow/take_flow.h"
#include "patchcard/apply_card.h"
#include "patchcard/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace quorvane;

struct FlowedTake {
    std::vector<double> samples;  // interleaved, as the flow hands them on
    RenderSummary summary;
};

FlowedTake take_of(const ParamSet& patch, std::uint64_t seed, double width) {
    FlowedTake flowed;
    test::BlockSink blocks([&](std::int64_t, std::span<const double> block) {
        flowed.samples.insert(flowed.samples.end(), block.begin(), block.end());
    });
    TakeSink* const sinks[] = {&blocks};
    flowed.summary = run_take_flow({patch, seed, {}, width}, {}, sinks);
    return flowed;
}

double integrated_lufs(const std::vector<double>& mono, std::int64_t sr) {
    LoudnessMeter meter(sr);
    meter.add(mono);
    return meter.result().integrated_lufs;
}

TEST(PresetStereo, WidthZeroIsMonoAndWiderTakesDifferButSumToTheMonoLoudness) {
    for (const patchcard::Preset& preset :
         patchcard::list_presets(std::filesystem::path(SHIPPED_PRESETS_DIR))) {
        ParamSet patch =
            patchcard::apply_card_file(controls::panel_start_params(), preset.path.string()).params;
        patch.set(PatchKey::duration_minutes, 1);
        const std::uint64_t seed = 5;
        const FlowedTake mono = take_of(patch, seed, 0);
        ASSERT_EQ(mono.summary.channels, 1);
        const double mono_lufs = integrated_lufs(mono.samples, mono.summary.sample_rate);
        for (const double width : {50.0, 100.0}) {
            SCOPED_TRACE(preset.name + ", width " + std::to_string(width));
            const FlowedTake stereo = take_of(patch, seed, width);
            ASSERT_EQ(stereo.summary.channels, 2);
            ASSERT_EQ(stereo.samples.size(), 2 * mono.samples.size());
            std::vector<double> fold(mono.samples.size());
            bool differ = false;
            for (std::size_t i = 0; i < fold.size(); ++i) {
                const double l = stereo.samples[2 * i], r = stereo.samples[2 * i + 1];
                differ = differ || l != r;
                fold[i] = (l + r) / 2;  // the plain sum, 6 dB down
            }
            EXPECT_TRUE(differ);
            // The sum loses at most 3 dB, even halved: layers at the edges lose 3 dB in it, the
            // main tone in the centre nothing, and no side cancels the other.
            const double fold_lufs = integrated_lufs(fold, stereo.summary.sample_rate);
            EXPECT_GE(fold_lufs, mono_lufs - 3.0) << "mono " << mono_lufs << " LUFS";
        }
    }
}

}  // namespace
