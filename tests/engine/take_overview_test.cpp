#include "analysis/take_overview.h"
#include "analysis/take_picture.h"
#include "prepare/prepared_take.h"
#include "prepare/prepared_drone.h"
#include "analysis/render_drone.h"
#include "take/wav_sink.h"
#include "render/wander.h"
#include "render_support.h"
#include "take_value/take_stereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvane {
namespace {

using test::read_wav;
using test::ScratchFolder;
using test::short_patch;

// Every layer, glitch, the wander and the damage on, so that the extremes come from everywhere.
ParamSet busy_patch(const char* tape = "NORMAL") {
    return short_patch({{PatchKey::tape_speed_switch, tape},
                        {PatchKey::num_layers, 4},
                        {PatchKey::layer_amp, 8},
                        {PatchKey::glitch_chance, 10},
                        {PatchKey::glitch_amount, 10},
                        {PatchKey::random_drift, 10},
                        {PatchKey::drift_amount, 7},
                        {PatchKey::dropouts, 6},
                        {PatchKey::saturation, 2}});
}

TEST(TakeOverview, ColumnsCoverTheTakeInOrder) {
    for (const std::int64_t total : {1, 7, 4095, 4096, 4097, 60000, 230400000}) {
        const std::size_t columns = overview_column_count(total);
        EXPECT_EQ(columns, static_cast<std::size_t>(std::min<std::int64_t>(total, 4096)));
        EXPECT_EQ(overview_column_first(total, columns, 0), 0);
        EXPECT_EQ(overview_column_first(total, columns, columns), total);
        for (std::size_t c = 0; c < columns; ++c)
            ASSERT_LT(overview_column_first(total, columns, c),
                      overview_column_first(total, columns, c + 1))
                << total << " column " << c;
    }
}

// The overview made from the render's own blocks, and the one made from the prepared drone in
// other blocks, both hold each stretch's extremes as the file holds them.
TEST(TakeOverview, WaveformHoldsTheExtremesOfTheFileInEveryColumn) {
    ScratchFolder folder;
    const std::string path = folder.file("take.wav");
    const Take take{busy_patch(), 41, {}};
    RenderControl control;
    control.block_samples = 1000;  // blocks that straddle the columns' edges
    WaveformOverview from_render(0);
    test::BlockSink blocks([&](std::int64_t first, std::span<const double> samples) {
        if (first == 0) from_render = WaveformOverview(60000);
        from_render.add(first, samples);
    });
    WavSink file(path, "");
    TakeSink* const sinks[] = {&file, &blocks};
    run_take_flow(take, control, sinks);
    const auto wav = read_wav(path);
    ASSERT_EQ(wav.samples.size(), 60000u);

    WaveformOverview from_drone(60000);
    const PreparedDrone drone = prepare_drone(take, control);
    std::vector<double> block(777);
    for (std::int64_t first = 0; first < 60000; first += 777) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(777, 60000 - first));
        drone_samples(drone, first, std::span(block.data(), n));
        from_drone.add(first, std::span<const double>(block.data(), n));
    }

    for (const WaveformOverview* overview : {&from_render, &from_drone}) {
        ASSERT_EQ(overview->samples_done(), 60000);
        ASSERT_EQ(overview->columns_done(), 4096u);
        for (std::size_t c = 0; c < 4096; ++c) {
            const auto first = wav.samples.begin() + overview_column_first(60000, 4096, c);
            const auto end = wav.samples.begin() + overview_column_first(60000, 4096, c + 1);
            const auto [lo, hi] = std::minmax_element(first, end);
            ASSERT_EQ(overview->min()[c], *lo) << "column " << c;
            ASSERT_EQ(overview->max()[c], *hi) << "column " << c;
        }
    }
}

TEST(TakeOverview, PartialWaveformCountsOnlyItsWholeColumns) {
    WaveformOverview overview(60000);
    const std::vector<double> block(20, 0.5);
    overview.add(0, block);
    EXPECT_EQ(overview.columns_done(), 1u);  // 14 samples a column, and one more for some
    EXPECT_EQ(overview.max()[0], 0.5f);
    EXPECT_THROW(overview.add(0, block), Error);   // already folded in
    EXPECT_THROW(overview.add(40, block), Error);  // a gap
    WaveformOverview stereo(60000, 2);
    EXPECT_THROW(stereo.add(0, std::vector<double>(21)), Error);  // half a frame at the end
    stereo.add(0, std::vector<double>(28, 0.25));
    EXPECT_EQ(stereo.samples_done(), 14);  // frames
    EXPECT_EQ(stereo.columns_done(), 1u);
}

// The picture a render feeds holds, for a mono take and for each channel of a stereo one, the
// extremes of that channel's frames as the take gives them, in every column.
TEST(TakeOverview, PictureHoldsEachChannelsExtremesInEveryColumn) {
    const ParamSet patch = busy_patch();
    for (const double width : {0.0, 100.0}) {
        const Take wanted{patch, 43, TakeEnds{0.5, 0.5, 2}, width};
        RenderControl control;
        control.block_samples = 1000;  // blocks that straddle the columns' edges
        TakePicture picture;
        TakeSink* const sinks[] = {&picture.render_sink()};
        run_take_flow(wanted, control, sinks);
        const TakePicture::Snapshot s = picture.snapshot();
        const int channels = stereo_channels(width);
        ASSERT_EQ(s.channels, channels) << width;
        ASSERT_EQ(s.total_samples, 60000);
        ASSERT_EQ(s.columns_done, 4096u);
        ASSERT_EQ(s.min.size(), 4096u * channels);
        ASSERT_EQ(s.max.size(), 4096u * channels);

        const PreparedTake take = prepare_take(wanted, control);
        std::vector<double> frames(60000u * channels);
        take_samples(take, 0, frames);
        for (int k = 0; k < channels; ++k) {
            for (std::size_t c = 0; c < 4096; ++c) {
                double lo = INFINITY, hi = -INFINITY;
                for (auto n = overview_column_first(60000, 4096, c);
                     n < overview_column_first(60000, 4096, c + 1); ++n) {
                    lo = std::min(lo, frames[static_cast<std::size_t>(n * channels + k)]);
                    hi = std::max(hi, frames[static_cast<std::size_t>(n * channels + k)]);
                }
                ASSERT_EQ(s.min[c * channels + k], static_cast<float>(lo))
                    << width << " channel " << k << " column " << c;
                ASSERT_EQ(s.max[c * channels + k], static_cast<float>(hi))
                    << width << " channel " << k << " column " << c;
            }
        }
    }
}

// The pitch curve against the render's steps taken the plain way: the wander as one sequential
// running sum of its draws, the modulations with std::sin.
TEST(TakeOverview, PitchFollowsTheMainTonesFrequencyAtEveryColumn) {
    for (const char* tape : {"NORMAL", "HALF", "DOUBLE"}) {
        const PreparedDrone drone = prepare_drone({busy_patch(tape), 77, {}});
        const RenderPlan& p = drone.plan();
        const std::int64_t total = p.total_samples;
        const test::PlainWander w = test::plain_wander(77, total);

        const double pi = std::numbers::pi, d = p.duration_seconds;
        const auto expected = [&](std::int64_t n) {
            const double t = n * (d / total);
            // The drift ramp reaches its full amount on the last sample.
            const double drift = n < total - 1 ? n * (3.5 / (total - 1)) : 3.5;
            const double osc = 1.25 * std::sin((2 * pi * 0.01) * t);
            const double fm = (0.35 * 1.5 * std::sin((2 * pi * 0.01) * t)) * 0.8;
            const float wander = w.at(n, 0.025f);
            return 55 * p.pitch_speed + (((drift + osc) + wander) + fm) * p.pitch_speed;
        };
        const std::vector<double> hz = pitch_overview(drone);
        ASSERT_EQ(hz.size(), 4096u);
        // The mean of the wander only to its own rounding: its summation order is free.
        for (std::size_t c = 0; c < hz.size(); ++c)
            ASSERT_NEAR(hz[c], expected(overview_column_first(total, 4096, c)), 1e-6)
                << tape << " column " << c;
        EXPECT_NEAR(main_tone_hz(drone, total - 1), expected(total - 1), 1e-6) << tape;
    }
}

}  // namespace
}  // namespace quorvane
