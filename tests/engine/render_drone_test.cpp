#include "render/drone_signal.h"
#include "prepare/prepared_drone.h"
#include "prepare/prepared_parts.h"
#include "render/render_draws.h"
#include "analysis/render_drone.h"
#include "render/render_plan.h"
#include "render/wander.h"
#include "take/wav_output.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::read_wav;
using test::ScratchFolder;
using test::short_patch;
using test::work;
using test::work_splits;
using test::WorkSplit;

std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double peak_of(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p = std::max(p, std::fabs(v));
    return p;
}

TEST(RenderDrone, DefaultPatchIsTwoMinutesOfMonoFloatAt44100) {
    ScratchFolder folder;
    const std::string path = folder.file("drone.wav");
    render_drone(Take{}, path);
    const auto wav = read_wav(path);
    EXPECT_EQ(wav.info.frames, 5292000);
    EXPECT_EQ(wav.info.samplerate, 44100);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const double peak = peak_of(wav.samples);
    EXPECT_GT(peak, 0.3);
    EXPECT_LE(peak, 0.999);
}

TEST(RenderDrone, TapeSpeedSetsTheSampleCount) {
    const struct {
        const char* tape;
        sf_count_t frames;
    } cases[] = {{"NORMAL", 60000}, {"HALF", 120000}, {"DOUBLE", 30000}, {"half", 60000}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.file("t.wav");
        render_drone({short_patch({{PatchKey::tape_speed_switch, c.tape}}), std::nullopt, {}},
                     path);
        const auto wav = read_wav(path);
        EXPECT_EQ(wav.info.frames, c.frames) << c.tape;
        EXPECT_EQ(wav.info.samplerate, 1000);
    }
}

// With layer gain 0, no random drift, no glitches and no damage the signal follows from the
// formulas alone; computed here the plain way with std::sin.
TEST(RenderDrone, DeterministicSignalFollowsTheFormulas) {
    struct Case {
        const char* tape;
        int base, drift, osc;
        const char *osc_rate, *fm_rate, *harmonics;
        double tape_factor, osc_hz, fm_hz, harmonics_amount;
    };
    const Case cases[] = {
        {"NORMAL", 55, 2, 5, "MED", "MED", "MED", 1.0, 0.01, 0.01, 0.35},
        {"HALF", 440, 10, 10, "HIGH", "LOW", "HIGH", 0.5, 0.03, 0.003, 0.6},
        // Far above half the sample rate: nothing limits the frequency.
        {"DOUBLE", 20000, 7, 3, "LOW", "HIGH", "LOW", 2.0, 0.003, 0.03, 0.15},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.file("d.wav");
        const ParamSet patch = short_patch({{PatchKey::tape_speed_switch, c.tape},
                                            {PatchKey::base_frequency, c.base},
                                            {PatchKey::drift_amount, c.drift},
                                            {PatchKey::osc_amount, c.osc},
                                            {PatchKey::osc_rate_switch, c.osc_rate},
                                            {PatchKey::fm_rate_switch, c.fm_rate},
                                            {PatchKey::harmonics_switch, c.harmonics},
                                            {PatchKey::layer_amp, 0},
                                            {PatchKey::random_drift, 0},
                                            {PatchKey::glitch_chance, 0}});
        render_drone({patch, 3, {}}, path);
        const auto wav = read_wav(path);

        const double pi = std::numbers::pi;
        const double d = (1 * 60.0) / c.tape_factor;
        const auto n_total = static_cast<std::int64_t>(1000 * d);
        ASSERT_EQ(wav.info.frames, n_total) << c.tape;
        const double drift_hz = c.drift * 0.5, osc_depth = c.osc * 0.25;
        const double fm_depth = c.harmonics_amount * 1.5;
        const double b = c.base * c.tape_factor;
        int mismatches = 0;
        for (std::int64_t n = 0; n < n_total; ++n) {
            const double t = n * (d / n_total);
            const double l = n < n_total - 1 ? n * (drift_hz / (n_total - 1)) : drift_hz;
            const double v = osc_depth * std::sin((2 * pi * c.osc_hz) * t);
            const double m = (fm_depth * std::sin((2 * pi * c.fm_hz) * t)) * 0.8;
            const double pm = (((l + v) + 0.0) + m) * c.tape_factor;
            const double expected = std::sin((2 * pi * (b + pm)) * t) * 0.35481338923357547;
            const double got = wav.samples[static_cast<std::size_t>(n)];
            // The file holds 32-bit floats; the sines may differ by an ULP from std::sin.
            if (std::fabs(got - expected) > 1e-7) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << c.tape;
    }
}

// The block kernel takes the layers' sines by angle sums and the slow modulations by short series
// from an anchor per step; here its samples are held to the step formulas evaluated the plain way
// with std::sin, with every layer, modulation, drift and wander on, to 1e-9 of full scale (before
// the gain) at every sample checked: at the start, in the middle and up to the very end of 20
// minutes at HALF speed (2400 s), made in blocks whose edges fall anywhere (and so do the edges of
// the wander's segments). One more allowance:
// a last-bit difference of a modulation's sine (any two sine routines have some) now and then
// rounds a momentary frequency f + PM[n] to its neighbour, which moves that tone's phase by
// 2 pi t ulp(f): up to 1e-10 at 55 Hz, but 3e-8 at 10 kHz after 2400 s, for the plain formula
// itself just as for the kernel.
TEST(BlockKernel, FollowsThePlainFormulasToTheEndOfTheLongestRender) {
    struct Case {
        const char* tape;
        int minutes, base, layers;
        const char *osc_rate, *fm_rate;
        double tape_factor;
    };
    const Case cases[] = {
        {"HALF", 20, 55, 5, "HIGH", "LOW", 0.5},
        {"HALF", 20, 20000, 5, "MED", "MED", 0.5},
        {"DOUBLE", 20, 20000, 3, "LOW", "HIGH", 2.0},
        // More layers than the kernel keeps tables for.
        {"NORMAL", 1, 440, 11, "MED", "HIGH", 1.0},
    };
    const double pi = std::numbers::pi;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        DroneSignal s;
        s.plan = plan_render(short_patch({{PatchKey::duration_minutes, c.minutes},
                                          {PatchKey::tape_speed_switch, c.tape},
                                          {PatchKey::base_frequency, c.base},
                                          {PatchKey::num_layers, c.layers},
                                          {PatchKey::layer_amp, 10},
                                          {PatchKey::layer_detune, 10},
                                          {PatchKey::drift_amount, 10},
                                          {PatchKey::osc_amount, 10},
                                          {PatchKey::osc_rate_switch, c.osc_rate},
                                          {PatchKey::fm_rate_switch, c.fm_rate},
                                          {PatchKey::harmonics_switch, "HIGH"},
                                          {PatchKey::random_drift, 10},
                                          {PatchKey::glitch_chance, 0}}));
        s.seed = 77;
        const std::int64_t n_total = s.plan.total_samples;
        // The wander's running sum of its draws, kept here whole; the kernel makes its part of
        // it again from the carries into each segment.
        std::vector<float> sums(static_cast<std::size_t>(n_total));
        wander_normals(s.seed, 0, sums);
        for (std::size_t n = 1; n < sums.size(); ++n) sums[n] += sums[n - 1];
        s.wander.carry.assign(static_cast<std::size_t>(n_total / wander_segment + 1), 0.0f);
        for (std::int64_t j = 1; j * wander_segment <= n_total; ++j)
            s.wander.carry[static_cast<std::size_t>(j)] =
                sums[static_cast<std::size_t>(j * wander_segment - 1)];
        s.wander.mean = 0.5f;
        s.wander.divisor = 2000.0f;
        s.wander.amount = 0.025f;
        const double d = (c.minutes * 60.0) / c.tape_factor;
        ASSERT_EQ(n_total, static_cast<std::int64_t>(1000 * d));
        const double drift_hz = 5.0, osc_depth = 2.5, fm_depth = 0.6 * 1.5;
        const double rate_of[] = {0.003, 0.01, 0.03};
        const auto rate = [&](const char* label) {
            return rate_of[std::string(label) == "LOW" ? 0 : std::string(label) == "MED" ? 1 : 2];
        };
        const double osc_hz = rate(c.osc_rate), fm_hz = rate(c.fm_rate);
        const double b = c.base * c.tape_factor, detune = 10 * 0.15, amp = 10 * 0.05;
        std::vector<double> det, phase;
        for (int l = 0; l < c.layers; ++l) {
            const DrawWords w =
                draw_words(s.seed, DrawStream::layers, static_cast<std::uint64_t>(l));
            det.push_back(-detune + (detune - -detune) * unit_real(w[0], w[1]));
            phase.push_back(2 * pi * unit_real(w[2], w[3]));
        }
        const std::int64_t windows[][2] = {
            {0, 30000}, {n_total / 2 - 777, n_total / 2 + 20000}, {n_total - 250001, n_total}};
        for (const auto& window : windows) {
            const std::int64_t from = std::max<std::int64_t>(0, window[0]);
            std::vector<double> got(static_cast<std::size_t>(window[1] - from));
            for (std::size_t done = 0; done < got.size(); done += 7777)
                make_block(s, from + static_cast<std::int64_t>(done),
                           std::span(got).subspan(
                               done, std::min<std::size_t>(7777, got.size() - done)));
            for (std::int64_t n = from; n < window[1]; ++n) {
                const double t = n * (d / n_total);
                const double l = n < n_total - 1 ? n * (drift_hz / (n_total - 1)) : drift_hz;
                const double v = osc_depth * std::sin((2 * pi * osc_hz) * t);
                const double m = (fm_depth * std::sin((2 * pi * fm_hz) * t)) * 0.8;
                const float wander =
                    ((sums[static_cast<std::size_t>(n)] - s.wander.mean) / s.wander.divisor) *
                    s.wander.amount;
                const double pm = (((l + v) + wander) + m) * c.tape_factor;
                double layers = 0.0;
                for (int k = 0; k < c.layers; ++k)
                    layers += amp * std::sin((2 * pi * ((b + det[k]) + pm)) * t + phase[k]);
                const double expected = std::sin((2 * pi * (b + pm)) * t) + layers;
                const double deviation = std::fabs(
                    got[static_cast<std::size_t>(n - from)] / gain_minus_9_db - expected);
                const double f = std::fabs(b) + detune + std::fabs(pm);
                const double frequency_step = std::nextafter(f, INFINITY) - f;
                const double allowance = (1 + c.layers * amp) * 2 * pi * t * frequency_step;
                ASSERT_LE(deviation, 1e-9 + allowance) << "sample " << n;
            }
        }
    }
}

// The wander as a render makes it: the running sum of its draws in strict order, less the mean,
// over the largest magnitude, times the amount; the only movement here besides the fm modulation.
TEST(RenderDrone, WanderFollowsTheSequentialSumOfItsDraws) {
    for (const char* tape : {"NORMAL", "HALF"}) {
        ScratchFolder folder;
        const std::string path = folder.file("w.wav");
        const ParamSet patch = short_patch({{PatchKey::tape_speed_switch, tape},
                                            {PatchKey::random_drift, 10},
                                            {PatchKey::drift_amount, 0},
                                            {PatchKey::osc_amount, 0},
                                            {PatchKey::num_layers, 0},
                                            {PatchKey::glitch_chance, 0}});
        render_drone({patch, 21, {}}, path);
        const auto wav = read_wav(path);
        const double factor = std::string(tape) == "HALF" ? 0.5 : 1.0;
        const double d = 60.0 / factor;
        const auto n_total = static_cast<std::int64_t>(1000 * d);
        ASSERT_EQ(wav.info.frames, n_total);

        const test::PlainWander w = test::plain_wander(21, n_total);
        const double pi = std::numbers::pi, fm_depth = 0.35 * 1.5, b = 55 * factor;
        int mismatches = 0;
        for (std::int64_t n = 0; n < n_total; ++n) {
            const double t = n * (d / n_total);
            const float wander = w.at(n, 0.025f);
            const double m = (fm_depth * std::sin((2 * pi * 0.01) * t)) * 0.8;
            const double pm = (((0.0 + 0.0) + wander) + m) * factor;
            const double expected = std::sin((2 * pi * (b + pm)) * t) * gain_minus_9_db;
            if (std::fabs(wav.samples[static_cast<std::size_t>(n)] - expected) > 1e-5)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << tape;
    }
}

// Angles far beyond any the panel can reach (a detune of 10^30 Hz from a hand-made parameter set)
// still give layers within their gain: every sample finite and within the signal's bound.
TEST(BlockKernel, AbsurdAnglesKeepTheLayersWithinTheirGain) {
    for (double detune : {1e30, -1e12, 3e7}) {
        SCOPED_TRACE(detune);
        DroneSignal s;
        s.plan = plan_render(short_patch({{PatchKey::layer_detune, detune},
                                          {PatchKey::num_layers, 3},
                                          {PatchKey::layer_amp, 10},
                                          {PatchKey::glitch_chance, 0}}));
        s.seed = 9;
        s.wander.carry.assign(static_cast<std::size_t>(s.plan.total_samples), 0.0f);
        std::vector<double> got(static_cast<std::size_t>(s.plan.total_samples));
        make_block(s, 0, got);
        const double bound = magnitude_bound(s.plan);
        int outside = 0;
        for (double x : got) outside += !(std::fabs(x) <= bound);
        EXPECT_EQ(outside, 0);
    }
}

TEST(RenderDrone, GlitchesOffsetSingleSamplesWithinTheirAmount) {
    const auto render = [](int chance, int amount) {
        ScratchFolder folder;
        const std::string path = folder.file("g.wav");
        const ParamSet patch =
            short_patch({{PatchKey::glitch_chance, chance}, {PatchKey::glitch_amount, amount}});
        render_drone({patch, 17, {}}, path);
        return read_wav(path).samples;
    };
    const auto clean = render(10, 0);
    EXPECT_EQ(render(0, 10), clean);  // either at 0: no glitch at all
    const auto glitched = render(10, 10);
    ASSERT_EQ(glitched.size(), clean.size());
    std::size_t changed = 0;
    for (std::size_t n = 0; n < clean.size(); ++n) {
        const double offset = glitched[n] - clean[n];
        if (offset == 0) continue;
        ++changed;
        EXPECT_LE(std::fabs(offset), 10 * 0.02 * 0.35481338923357547 + 1e-6);
    }
    // Chance 0.01 per sample over 60000 samples: 600 expected.
    EXPECT_GT(changed, 450u);
    EXPECT_LT(changed, 750u);

    // A chance of 1 or more (only a patch card can ask for it) selects every sample.
    const auto everywhere = render(1000, 10);
    std::size_t unchanged = 0;
    for (std::size_t n = 0; n < clean.size(); ++n) unchanged += everywhere[n] == clean[n];
    EXPECT_LT(unchanged, 10u);
}

TEST(RenderDrone, NoLayersOrSilentLayersLeaveTheMainToneAlone) {
    const auto render = [](std::vector<std::pair<PatchKey, Value>> changes) {
        ScratchFolder folder;
        const std::string path = folder.file("l.wav");
        render_drone({short_patch(std::move(changes)), 5, {}}, path);
        return read_wav(path).samples;
    };
    const auto silent = render({{PatchKey::layer_amp, 0}});
    EXPECT_EQ(render({{PatchKey::num_layers, 0}}), silent);
    EXPECT_EQ(render({{PatchKey::num_layers, -3}}), silent);
    EXPECT_NE(render({}), silent);
}

TEST(RenderDrone, SameSeedGivesTheSameSamplesWhateverTheBlocksAndThreads) {
    // Every kind of draw and stage; the second patch is loud enough for the peak limit to act.
    const ParamSet patches[] = {
        short_patch({{PatchKey::glitch_chance, 10},
                     {PatchKey::glitch_amount, 5},
                     {PatchKey::dropouts, 3},
                     {PatchKey::saturation, 2},
                     {PatchKey::num_layers, 4},
                     {PatchKey::random_drift, 10}}),
        short_patch({{PatchKey::glitch_chance, 10},
                     {PatchKey::glitch_amount, 200},
                     {PatchKey::dropouts, 10},
                     {PatchKey::bit_depth, "36"}}),
    };
    for (const ParamSet& patch : patches) {
        const auto render = [&](std::optional<std::uint64_t> seed, RenderControl control = {}) {
            ScratchFolder folder;
            const std::string path = folder.file("s.wav");
            render_drone({patch, seed, {}}, path, control);
            return read_wav(path).samples;
        };
        const auto reference = render(1234, work(1, 0));
        ASSERT_EQ(reference.size(), 60000u);
        for (const WorkSplit& s : work_splits)
            EXPECT_EQ(render(1234, work(s.threads, s.block)), reference)
                << s.threads << " " << s.block;
        EXPECT_NE(render(1235), reference);
        EXPECT_NE(render(std::nullopt), reference);  // a fresh seed from the system
    }
}

TEST(RenderDrone, LoudSignalIsLimitedToAPeakOf0999) {
    ScratchFolder folder;
    const std::string path = folder.file("loud.wav");
    // Glitches of up to 4 times full scale (a patch card can ask for that) drive the peak far
    // beyond the threshold.
    const ParamSet patch =
        short_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 200}});
    render_drone({patch, 8, {}}, path);
    EXPECT_NEAR(peak_of(read_wav(path).samples), 0.999, 1e-7);
}

TEST(RenderDrone, SaturatedSignalNeverReachesTheLimit) {
    for (const char* bits : {"36", "4"}) {
        ScratchFolder folder;
        const std::string path = folder.file("sat.wav");
        const ParamSet patch = short_patch({{PatchKey::num_layers, 5},
                                            {PatchKey::layer_amp, 10},
                                            {PatchKey::saturation, 10},
                                            {PatchKey::bit_depth, bits}});
        render_drone({patch, 8, {}}, path);
        const double peak = peak_of(read_wav(path).samples);
        // tanh stays within 1, and the crush cannot lift 1 beyond 1: at most the gain itself,
        // here as the file's 32-bit float.
        EXPECT_LE(peak, static_cast<float>(0.35481338923357547)) << bits;
        EXPECT_GT(peak, 0.3) << bits;
    }
}

TEST(PeakLimit, ActsOnlyAboveTheThreshold) {
    const struct {
        double peak, scale;
    } cases[] = {{0.999, 1.0}, {0.5, 1.0}, {0.0, 1.0}, {1.998, 0.5}, {std::nan(""), 1.0}};
    for (const auto& c : cases) EXPECT_EQ(peak_limit_scale(c.peak), c.scale) << c.peak;
    const double just_above = std::nextafter(0.999, 1.0);
    EXPECT_LT(peak_limit_scale(just_above), 1.0);
    EXPECT_LE(just_above * peak_limit_scale(just_above), 0.999);
}

// The peak limit makes only the blocks whose bound lies above the peak it has found: every block's
// bound must hold, and the limit must come out exactly as a scan of every sample gives it, also
// where the settings allow no bound (angles beyond the layers' angle sums) and every block is made.
TEST(PeakLimit, BlockBoundsHoldAndTheLimitMatchesAScanOfEverySample) {
    const struct {
        std::vector<std::pair<PatchKey, Value>> changes;
        bool bounded;
    } cases[] = {
        {{{PatchKey::num_layers, 5}, {PatchKey::layer_amp, 10}}, true},
        {{{PatchKey::num_layers, 11},
          {PatchKey::layer_amp, 10},
          {PatchKey::layer_detune, 10},
          {PatchKey::glitch_chance, 10},
          {PatchKey::glitch_amount, 10},
          {PatchKey::dropouts, 10},
          {PatchKey::bit_depth, "4"}},
         true},
        {{{PatchKey::num_layers, 0}, {PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 200}},
         true},
        {{{PatchKey::num_layers, 5},
          {PatchKey::layer_amp, 10},
          {PatchKey::base_frequency, 20000},
          {PatchKey::tape_speed_switch, "HALF"},
          {PatchKey::duration_minutes, 20}},
         true},
        {{{PatchKey::num_layers, 5}, {PatchKey::layer_amp, 10}, {PatchKey::layer_detune, 1e30}},
         false},
    };
    constexpr std::int64_t block = 1000;
    for (const auto& c : cases) {
        const PreparedDrone drone = prepare_drone({short_patch(c.changes), 31, {}}, work(2, block));
        const std::vector<double> bounds = block_magnitude_bounds(drone.parts().signal, block);
        const std::int64_t n = drone.plan().total_samples;
        ASSERT_EQ(bounds.size(), c.bounded ? static_cast<std::size_t>((n + block - 1) / block) : 0);
        double peak = 0.0;
        std::vector<double> x;
        for (std::int64_t b = 0; b * block < n; ++b) {
            x.resize(static_cast<std::size_t>(std::min(block, n - b * block)));
            make_block(drone.parts().signal, b * block, x);
            const double block_peak = peak_of(x);
            if (c.bounded) {
                ASSERT_LE(block_peak, bounds[static_cast<std::size_t>(b)]) << b;
            }
            peak = std::max(peak, block_peak);
        }
        EXPECT_LT(peak_limit_scale(peak), 1.0);
        EXPECT_EQ(drone.parts().limit_scale, peak_limit_scale(peak));
    }
}

TEST(RenderDrone, BitCrushLabelChoosesTheSampleFormat) {
    const struct {
        Value label;
        int subtype;
    } cases[] = {
        {Value("36"), SF_FORMAT_FLOAT},  {Value("24"), SF_FORMAT_PCM_24},
        {Value("16"), SF_FORMAT_PCM_16}, {Value("12"), SF_FORMAT_PCM_16},
        {Value("4"), SF_FORMAT_PCM_16},  {Value("abc"), SF_FORMAT_PCM_16},
        {Value(36), SF_FORMAT_FLOAT},    {Value(24), SF_FORMAT_PCM_24},
        {Value(36.0), SF_FORMAT_PCM_16}, {Value("100"), SF_FORMAT_PCM_16},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.file("f.wav");
        const ParamSet patch =
            short_patch({{PatchKey::bit_depth, c.label}, {PatchKey::tape_speed_switch, "DOUBLE"}});
        render_drone({patch, 2, {}}, path);
        const auto wav = read_wav(path);
        EXPECT_EQ(wav.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, c.subtype) << c.subtype;
        EXPECT_EQ(wav.info.frames, 30000);
    }
}

// The samples encoded on the threads that make the blocks are the bytes libsndfile itself makes
// from the same 64-bit reals, in every format: halves, the ends of the scale and beyond, in
// blocks of any length.
TEST(WavOutput, EncodedSamplesAreTheBytesLibsndfileMakes) {
    std::vector<double> x;
    for (double scale : {32767.0, 8388607.0})
        for (double k = -4; k <= 4; ++k) x.push_back((k + 0.5) / scale);
    for (double v : {0.0, -0.0, 0.999, -0.999, 1.0, -1.0, 1.5, -2.5, 1e-320, 0.1}) x.push_back(v);
#if defined(__x86_64__)
    // Beyond the 32-bit range libsndfile gives what the processor's conversion gives; x86-64's
    // is the one the encoding follows everywhere (checked on its own below).
    x.push_back(1e10);
    x.push_back(-1e10);
#endif
    for (int i = 0; i < 5003; ++i) x.push_back(std::sin(i * 0.01) * 0.9);
    // The sample data: the file from its "data" chunk on (a float file's PEAK chunk holds a time).
    const auto data_of = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string all = bytes.str();
        const std::size_t at = all.rfind("data");
        return at == std::string::npos ? std::string() : all.substr(at);
    };
    for (SampleFormat format : {SampleFormat::pcm16, SampleFormat::pcm24, SampleFormat::float32}) {
        SCOPED_TRACE(static_cast<int>(format));
        ScratchFolder folder;
        {
            WavOutput plain(folder.file("plain.wav"), 48000, format);
            plain.write(x);
            plain.commit();
        }
        {
            WavOutput encoded(folder.file("encoded.wav"), 48000, format);
            std::vector<std::byte> words;
            for (std::size_t from = 0, block = 1; from < x.size(); from += block, block = block * 3 + 1) {
                const std::size_t n = std::min(block, x.size() - from);
                words.assign(WavOutput::encoded_bytes(n), std::byte{0});
                encoded.encode(std::span(x).subspan(from, n), words.data());
                encoded.write_encoded(words.data(), n);
            }
            encoded.commit();
        }
        const std::string plain = data_of(folder.file("plain.wav"));
        EXPECT_GT(plain.size(), x.size() * 2);
        EXPECT_TRUE(plain == data_of(folder.file("encoded.wav")));

        // Beyond the range on every processor: the lowest 32-bit word, cut to 16 or 24 bits.
        const double beyond[] = {1e10, -1e10, NAN};
        WavOutput output(folder.file("beyond.wav"), 48000, format);
        std::vector<std::byte> words(WavOutput::encoded_bytes(3));
        output.encode(beyond, words.data());
        std::int32_t got[3] = {};
        if (format == SampleFormat::pcm16) {
            for (int i = 0; i < 3; ++i) got[i] = reinterpret_cast<const std::int16_t*>(words.data())[i];
        } else if (format == SampleFormat::pcm24) {
            std::memcpy(got, words.data(), sizeof got);
        }
        if (format != SampleFormat::float32) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], 0) << beyond[i];
        }
    }
}

TEST(RenderDrone, FailuresRaiseAReadableErrorAndLeaveTheOldFileAlone) {
    const struct {
        PatchKey key;
        Value value;
        const char* why;
    } cases[] = {
        {PatchKey::sample_rate_switch, "44.1k", "sample rate that is no whole number"},
        {PatchKey::sample_rate_switch, "0", "sample rate 0: empty"},
        {PatchKey::sample_rate_switch, "-44100", "negative sample rate"},
        {PatchKey::sample_rate_switch, "1000000000", "too long for a WAV file"},
        {PatchKey::duration_minutes, 0, "no duration"},
        {PatchKey::duration_minutes, -2, "negative duration"},
        {PatchKey::base_frequency, "abc", "knob key holding text"},
        {PatchKey::layer_amp, Value(), "knob key holding null"},
        {PatchKey::bit_depth, Value(ValueList{}), "bit depth of a rejected kind"},
        {PatchKey::num_layers, WholeNumber::parse("1000000000000000000000000000000"),
         "absurd layer count"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.file("old.wav");
        { std::ofstream(path) << "old"; }
        try {
            render_drone({short_patch({{c.key, c.value}}), std::nullopt, {}}, path);
            ADD_FAILURE() << "no error for " << c.why;
        } catch (const RenderCancelled&) {
            ADD_FAILURE() << "cancelled for " << c.why;
        } catch (const Error& e) {
            EXPECT_GT(std::string(e.what()).size(), 10u) << c.why;
        }
        EXPECT_EQ(contents_of(path), "old") << c.why;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"old.wav"}) << c.why;
    }
}

TEST(RenderDrone, MissingFolderFailsWithTheSystemsReason) {
    ScratchFolder folder;
    try {
        render_drone({short_patch(), std::nullopt, {}}, folder.file("no/such/folder/x.wav"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(folder.names().empty());
}

TEST(RenderDrone, ReplacesAnExistingFileWithUsualPermissions) {
    ScratchFolder folder;
    const std::string path = folder.file("x.wav");
    { std::ofstream(path) << "old"; }
    render_drone({short_patch(), 1, {}}, path);
    EXPECT_EQ(read_wav(path).info.frames, 60000);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"x.wav"});
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(RenderDrone, CancellingStopsWithoutAFile) {
    for (bool from_the_start : {true, false}) {
        ScratchFolder folder;
        const std::string path = folder.file("c.wav");
        { std::ofstream(path) << "old"; }
        std::atomic<bool> cancel{from_the_start};
        RenderControl control;
        control.cancel = &cancel;
        control.block_samples = 1000;
        control.on_progress = [&](double f) {
            if (f > 0.5) cancel = true;
        };
        const Take five_minutes{short_patch({{PatchKey::duration_minutes, 5}}), std::nullopt, {}};
        EXPECT_THROW(render_drone(five_minutes, path, control), RenderCancelled);
        EXPECT_EQ(contents_of(path), "old");
        EXPECT_EQ(folder.names(), std::vector<std::string>{"c.wav"});
    }
}

TEST(RenderDrone, ProgressRisesToOne) {
    ScratchFolder folder;
    std::vector<double> seen;
    RenderControl control;
    control.block_samples = 5000;
    control.on_progress = [&](double f) { seen.push_back(f); };
    render_drone({short_patch(), std::nullopt, {}}, folder.file("p.wav"), control);
    ASSERT_GT(seen.size(), 5u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
}

}  // namespace
}  // namespace quorvane
