// The report's loudness, measured in stretches on many cores, against one libebur128 pass over
// the whole take.

#include "analysis/loudness.h"
#include "analysis/meter_sink.h"
#include "analysis/stretch_loudness.h"
#include "controls/panel_params.h"
#include "flow/take_flow.h"
#include "patchcard/apply_card.h"
#include "patchcard/presets.h"
#include "processors.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace quorvane;

struct Measured {
    TakeLoudness meter;    // the MeterSink's
    TakeLoudness one_pass; // one LoudnessMeter over every sample the flow made
};

Measured measure(const Take& take, unsigned threads, std::size_t block_samples) {
    std::vector<double> samples;
    test::BlockSink all([&](std::int64_t, std::span<const double> block) {
        samples.insert(samples.end(), block.begin(), block.end());
    });
    MeterSink meter;
    TakeSink* const sinks[] = {&meter, &all};
    RenderControl control;
    control.threads = threads;
    control.block_samples = block_samples;
    const RenderSummary summary = run_take_flow(take, control, sinks);
    LoudnessMeter one_pass(summary.sample_rate, summary.channels);
    one_pass.add(samples);
    return {meter.loudness(), one_pass.result()};
}

// How the flow may run: its threads and block lengths, which cut the take differently from the
// meter's stretches each time.
struct Split {
    unsigned threads;
    std::size_t block_samples;
};
constexpr Split every_split[] = {{1, 1000}, {3, 4097}, {0, 0}};

void expect_one_pass(const Take& take, std::span<const Split> splits = every_split) {
    std::vector<TakeLoudness> seen;
    for (const Split& split : splits) {
        SCOPED_TRACE("threads " + std::to_string(split.threads) + ", blocks of " +
                     std::to_string(split.block_samples));
        const Measured m = measure(take, split.threads, split.block_samples);
        ASSERT_TRUE(std::isfinite(m.one_pass.integrated_lufs));
        // The report shows a tenth of a LU; the stretches agree to rounding.
        EXPECT_NEAR(m.meter.integrated_lufs, m.one_pass.integrated_lufs, 1e-6);
        EXPECT_EQ(m.meter.sample_peak_dbfs, m.one_pass.sample_peak_dbfs);
        seen.push_back(m.meter);
    }
    for (const TakeLoudness& l : seen) {  // and to the bit, however the flow ran
        EXPECT_EQ(l.integrated_lufs, seen.front().integrated_lufs);
        EXPECT_EQ(l.sample_peak_dbfs, seen.front().sample_peak_dbfs);
    }
}

// Every shipped preset, mono and stereo, at the low rates of a short test (11025 Hz has no whole
// number of frames in 100 ms, which libebur128 rounds).
TEST(ParallelMeter, EveryPresetMeasuresAsOnePassOverTheWholeTake) {
    const std::vector<patchcard::Preset> presets = patchcard::list_presets(SHIPPED_PRESETS_DIR);
    ASSERT_GE(presets.size(), 12u);
    const char* const rates[] = {"8000", "11025", "16000", "22050"};
    std::size_t i = 0;
    for (const patchcard::Preset& preset : presets) {
        ParamSet params =
            patchcard::apply_card_file(controls::panel_start_params(), preset.path.string()).params;
        params.set(PatchKey::duration_minutes, 1);
        params.set(PatchKey::sample_rate_switch, rates[i++ % std::size(rates)]);
        for (const double width : {0.0, 100.0}) {
            SCOPED_TRACE(preset.name + ", width " + std::to_string(width));
            expect_one_pass(Take{params, 11, {}, width}, std::span(every_split).first(2));
        }
    }
}

// On one processor, two, or all of them, the meter's threads as many: the same figures, to the
// bit, and those of one pass.
TEST(ParallelMeter, EveryCoreCountMeasuresTheSame) {
    const ParamSet params = test::short_patch({{PatchKey::sample_rate_switch, "22050"},
                                               {PatchKey::num_layers, 4},
                                               {PatchKey::dropouts, 4}});
    for (const double width : {0.0, 100.0}) {
        std::vector<Measured> seen;
        for (const int cores : {1, 2, CPU_SETSIZE}) {
            const test::Processors only(cores);
            seen.push_back(measure(Take{params, 8, {}, width}, 0, 0));
        }
        for (const Measured& m : seen) {
            SCOPED_TRACE(width);
            EXPECT_EQ(m.meter.integrated_lufs, seen.front().meter.integrated_lufs);
            EXPECT_EQ(m.meter.sample_peak_dbfs, seen.front().meter.sample_peak_dbfs);
            EXPECT_NEAR(m.meter.integrated_lufs, m.one_pass.integrated_lufs, 1e-6);
            EXPECT_EQ(m.meter.sample_peak_dbfs, m.one_pass.sample_peak_dbfs);
        }
    }
}

// The fades and loops of a take's ends, at rates whose takes end anywhere on the meter's grid.
TEST(ParallelMeter, FadesAndLoops) {
    struct Case {
        const char* name;
        TakeEnds ends;
        std::int64_t rate;
    };
    const Case cases[] = {
        {"plain, 8000 Hz", {}, 8000},
        {"faded in and out", {0.5, 1.0, 0}, 11025},
        {"looped", {0, 0, 3}, 16000},
        {"looped and faded", {0.5, 1.0, 5}, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParamSet params =
            test::short_patch({{PatchKey::sample_rate_switch, std::to_string(c.rate)}});
        expect_one_pass(Take{params, 5, c.ends, 0});
        expect_one_pass(Take{params, 5, c.ends, 37.5});
    }
}

// The meter's grid and gates, on signals whose loudness is known: a take too short for one
// gating block, silence, and a sine switched off half-way (the absolute gate drops the silent
// half, and the relative gate nothing).
TEST(ParallelMeter, StretchesJoinToLibebur128sGating) {
    const std::int64_t rate = 48000;
    const std::int64_t step = loudness_step(rate);
    EXPECT_EQ(step, 4800);
    EXPECT_EQ(loudness_step(11025), 1103);  // 1102.5 frames, rounded up as libebur128 does
    const auto sine = [&](std::int64_t frames, std::int64_t on) {
        std::vector<double> x(static_cast<std::size_t>(frames));
        for (std::int64_t n = 0; n < on; ++n)
            x[static_cast<std::size_t>(n)] =
                0.5 * std::sin(2 * std::numbers::pi * 997.0 * static_cast<double>(n) / rate);
        return x;
    };
    const auto cut_and_join = [&](const std::vector<double>& x, std::int64_t length) {
        std::vector<StretchLoudness> parts;
        const auto total = static_cast<std::int64_t>(x.size());
        for (std::int64_t first = 0; first < total; first += length) {
            const std::int64_t from = std::max<std::int64_t>(0, first - loudness_lead(rate));
            const std::int64_t end = std::min(total, first + length);
            parts.push_back(measure_stretch(
                rate, 1, from, first, end,
                std::span(x).subspan(static_cast<std::size_t>(from),
                                     static_cast<std::size_t>(end - from))));
        }
        return joined_integrated_lufs(rate, parts);
    };
    const auto one_pass = [&](const std::vector<double>& x) {
        LoudnessMeter meter(rate);
        meter.add(x);
        return meter.result().integrated_lufs;
    };
    for (const std::int64_t length : {20 * step, 21 * step, 60 * step}) {
        SCOPED_TRACE(length);
        const std::vector<double> too_short = sine(4 * step - 1, 4 * step - 1);
        EXPECT_EQ(cut_and_join(too_short, length), -HUGE_VAL);
        EXPECT_EQ(one_pass(too_short), -HUGE_VAL);
        EXPECT_EQ(cut_and_join(sine(100 * step, 0), length), -HUGE_VAL);
        const std::vector<double> half = sine(200 * step + 17, 100 * step + 5);
        EXPECT_NEAR(cut_and_join(half, length), one_pass(half), 1e-9);
        // A 997 Hz sine at full scale reads -3.01 LUFS; at half of it, 6.02 LU less.
        EXPECT_NEAR(cut_and_join(half, length), -3.01 - 6.02, 0.1);
    }
    EXPECT_TRUE(std::isnan(joined_integrated_lufs(4000, {})));  // below min_loudness_rate
}

}  // namespace
