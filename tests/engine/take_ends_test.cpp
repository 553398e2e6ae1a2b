// The ends of a take: fades from and to exact silence, a loop whose last sample runs into its
// first, the take's length kept, and no change at all without them.

#include "render/drone_signal.h"
#include "render/end_shaping.h"
#include "prepare/prepared_drone.h"
#include "analysis/render_drone.h"
#include "render/render_plan.h"
#include "take_value/take_ends.h"
#include "take/take_recipe.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::card_route;
using test::read_wav;
using test::ScratchFolder;
using test::short_patch;
using test::work;
using test::work_splits;
using test::WorkSplit;

// The take of `patch` with these ends and seed.
Take with_ends(const ParamSet& patch, TakeEnds ends, std::uint64_t seed = 42) {
    return Take{patch, seed, ends};
}

std::vector<double> render(const Take& take, const RenderControl& control = {}) {
    ScratchFolder folder;
    const std::string path = folder.file("take.wav");
    render_drone(take, path, control, card_route("{}"));
    return read_wav(path).samples;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

double peak_of(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p = std::max(p, std::fabs(v));
    return p;
}

// The take's samples at 44100 per second, so that the joint is judged at a real rate: a minute
// (double tape speed halves it) of the panel's tone.
ParamSet joint_patch(std::vector<std::pair<PatchKey, Value>> changes = {}) {
    ParamSet p = short_patch(std::move(changes));
    p.set(PatchKey::sample_rate_switch, "44100");
    p.set(PatchKey::tape_speed_switch, "DOUBLE");
    return p;
}

TEST(TakeEnds, CurvesStartAndEndAtExactValues) {
    const EndSamples ends{1000, 100, 50, 200};
    EXPECT_EQ(fade_gain(ends, 0), 0.0);
    EXPECT_EQ(fade_gain(ends, 999), 0.0);
    for (std::int64_t n : {100, 500, 949}) EXPECT_EQ(fade_gain(ends, n), 1.0) << n;
    for (std::int64_t n = 1; n < 100; ++n) {
        EXPECT_GT(fade_gain(ends, n), fade_gain(ends, n - 1)) << n;
        // Raised cosine: half way at the fade's middle, symmetric about it.
        EXPECT_NEAR(fade_gain(ends, n) + fade_gain(ends, 100 - n), 1.0, 1e-12) << n;
    }
    for (std::int64_t n = 951; n < 1000; ++n) EXPECT_LT(fade_gain(ends, n), fade_gain(ends, n - 1));

    // The crossfade's weights hold the power of signals of any correlation (opposition beyond
    // the deepest made up for is taken as that deepest).
    for (const double rho : {-1.0, -0.9, -0.5, 0.0, 0.5, 1.0}) {
        const EndShaping shaping{ends, 10, std::vector<double>(20, rho), 1.0};
        const double held = std::max(rho, deepest_made_up_correlation);
        const LoopWeights first = loop_weights(shaping, 0);
        EXPECT_EQ(first.tail, 1.0);
        EXPECT_EQ(first.head, 0.0);
        for (std::int64_t n = 1; n < 200; ++n) {
            const LoopWeights w = loop_weights(shaping, n);
            EXPECT_NEAR(w.tail * w.tail + w.head * w.head + 2 * held * w.tail * w.head, 1.0, 1e-12)
                << rho << " " << n;
            EXPECT_LT(w.tail / w.head, loop_weights(shaping, n - 1).tail /
                                           loop_weights(shaping, n - 1).head) << n;
        }
        EXPECT_LT(loop_weights(shaping, 199).tail, 0.025) << rho;  // nearly all the head's
    }
}

// The correlation of the crossfade's signals, cell by cell over a window of cells.
TEST(TakeEnds, LoopCorrelationsTellInPhaseFromOpposedAndUnrelated) {
    const std::size_t cell = 100, cells = 12;
    std::vector<double> tone(cell * cells), other(cell * cells);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = std::sin(0.2 * static_cast<double>(i));
        other[i] = std::cos(0.2 * static_cast<double>(i));
    }
    const auto correlations = [&](const std::vector<double>& tail,
                                  const std::vector<double>& head) {
        std::vector<CellSums> sums;
        for (std::size_t c = 0; c < cells; ++c)
            sums.push_back(cell_sums(std::span(tail).subspan(c * cell, cell),
                                     std::span(head).subspan(c * cell, cell)));
        return loop_correlations(sums);
    };
    std::vector<double> opposed(tone), half(tone), silent(tone.size(), 0.0);
    for (double& x : opposed) x = -x;
    for (double& x : half) x *= 0.5;
    const struct {
        const char* name;
        const std::vector<double>& tail;
        const std::vector<double>& head;
        double rho;
    } rows[] = {{"the same", tone, tone, 1.0},          {"opposed", tone, opposed, -1.0},
                {"a quarter turn apart", tone, other, 0.0}, {"one quieter", tone, half, 0.8},
                {"one silent", tone, silent, 0.0},     {"both silent", silent, silent, 0.0}};
    for (const auto& row : rows) {
        const std::vector<double> rho = correlations(row.tail, row.head);
        ASSERT_EQ(rho.size(), cells);
        for (double r : rho) EXPECT_NEAR(r, row.rho, 0.02) << row.name;
    }
}

// Each row is rendered with its ends and compared with the take without them (1 minute at 1000
// samples per second, 60000 samples).
TEST(TakeEnds, FadesGoFromAndToExactSilenceAndTouchNothingElse) {
    const ParamSet patch = short_patch({{PatchKey::num_layers, 3}, {PatchKey::glitch_chance, 10},
                                        {PatchKey::glitch_amount, 5}});
    const std::vector<double> plain = render(with_ends(patch, {}));
    ASSERT_EQ(plain.size(), 60000u);
    ASSERT_NE(plain.front(), 0.0);
    ASSERT_NE(plain.back(), 0.0);
    const struct {
        TakeEnds ends;
        std::size_t fade_in, fade_out;  // in samples
    } rows[] = {
        {{2.5, 0, 0}, 2500, 0},
        {{0, 10, 0}, 0, 10000},
        {{1, 1, 0}, 1000, 1000},
        {{30, 30, 0}, 30000, 30000},  // the fades meet in the middle
        {{0.001, 0.0004, 0}, 1, 1},   // a single sample, however short it is given
        {{1e-300, 1e-5, 0}, 1, 1},
        {{59.999, 0, 0}, 59999, 0},
    };
    for (const auto& row : rows) {
        const std::vector<double> y = render(with_ends(patch, row.ends));
        ASSERT_EQ(y.size(), plain.size());
        if (row.fade_in > 0) {
            EXPECT_EQ(y.front(), 0.0);
        }
        if (row.fade_out > 0) {
            EXPECT_EQ(y.back(), 0.0);
        }
        for (std::size_t n = 0; n < y.size(); ++n) {
            const bool faded = n < row.fade_in || n >= y.size() - row.fade_out;
            if (!faded) {
                ASSERT_EQ(y[n], plain[n]) << row.ends.fade_in_seconds << " at " << n;
            } else {
                ASSERT_LE(std::fabs(y[n]), std::fabs(plain[n])) << n;
            }
        }
    }
}

// The take loops: its last sample runs into its first as neighbouring samples do, the level
// holds across the joint and through the crossfade, and the peak stays within the limit.
TEST(TakeEnds, LoopJoinsTheLastSampleToTheFirstWithoutASeam) {
    const struct {
        const char* name;
        ParamSet patch;
        double loop_seconds;
    } rows[] = {
        {"the panel's tone", joint_patch(), 4},
        {"a short loop", joint_patch(), 0.05},
        {"half the take", joint_patch(), 15},
        {"the whole take", joint_patch(), 30},
        {"beating layers", joint_patch({{PatchKey::num_layers, 6}, {PatchKey::layer_amp, 10}}), 3},
        {"loud, limited",
         joint_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 200}}), 2},
        {"saturated and crushed",
         joint_patch({{PatchKey::saturation, 8}, {PatchKey::bit_depth, "8"}}), 5},
        {"drifting", joint_patch({{PatchKey::drift_amount, 10}, {PatchKey::random_drift, 10}}), 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> plain = render(with_ends(row.patch, {}));
        const std::vector<double> y = render(with_ends(row.patch, {0, 0, row.loop_seconds}));
        ASSERT_EQ(y.size(), plain.size());
        const std::size_t n = y.size();

        // Without the loop the take ends with a jump back to its first sample; with it the jump
        // is one step of the drone like any other.
        std::vector<double> steps(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i) steps[i] = std::fabs(y[i + 1] - y[i]);
        std::sort(steps.begin(), steps.end());
        const double largest_step = steps.back();
        const double typical_step = steps[steps.size() * 999 / 1000];
        const double seam = std::fabs(y.front() - y.back());
        EXPECT_LE(seam, largest_step);
        EXPECT_LE(seam, 2 * typical_step);

        // The level in a window across the joint, and anywhere in the crossfade, is the take's.
        const std::size_t w = 2048;
        std::vector<double> joint(y.end() - w / 2, y.end());
        joint.insert(joint.end(), y.begin(), y.begin() + w / 2);
        const double take_level = rms(y, 0, n);
        EXPECT_NEAR(rms(joint, 0, w) / take_level, 1.0, 0.35);
        const std::size_t loop = static_cast<std::size_t>(std::llround(row.loop_seconds * 44100));
        // Through the crossfade, in windows of a tenth of a second, the level stays within
        // 6 dB below and 3.5 dB above the take's, or the range the drone's own beating spans
        // when that is wider: its weights make up for the correlation of the two tones, which a
        // plain equal-power crossfade would let cancel down to silence.
        const std::size_t tenth = 4410;
        double plain_low = 1, plain_high = 1;
        for (std::size_t at = 0; at + tenth <= n; at += tenth) {
            plain_low = std::min(plain_low, rms(plain, at, tenth) / rms(plain, 0, n));
            plain_high = std::max(plain_high, rms(plain, at, tenth) / rms(plain, 0, n));
        }
        for (std::size_t at = 0; at + tenth <= loop; at += tenth / 2) {
            const double level = rms(y, at, tenth) / take_level;
            EXPECT_GE(level, 0.5 * plain_low) << at;
            EXPECT_LE(level, 1.5 * plain_high) << at;
        }
        EXPECT_LE(peak_of(y), static_cast<double>(static_cast<float>(peak_ceiling)));
    }
}

// Rendered with any split into blocks and threads, a take with ends has the same samples; and
// the ends the take records are the ones it was made with.
TEST(TakeEnds, BlocksAndThreadsChangeNoSampleAndTheRecipeKeepsTheEnds) {
    const ParamSet patches[] = {
        short_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 5},
                     {PatchKey::dropouts, 3}, {PatchKey::num_layers, 4},
                     {PatchKey::random_drift, 10}}),
        short_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 200}}),  // limited
    };
    const TakeEnds ends_rows[] = {{1.5, 2.25, 7}, {0, 0, 60}, {0.3, 0, 0}};
    for (const ParamSet& patch : patches) {
        for (const TakeEnds& ends : ends_rows) {
            const Take take = with_ends(patch, ends, 9);
            const std::vector<double> reference = render(take, work(1, 0));
            ASSERT_EQ(reference.size(), 60000u);
            for (const WorkSplit& s : work_splits)
                EXPECT_EQ(render(take, work(s.threads, s.block)), reference)
                    << s.threads << " " << s.block << " loop " << ends.loop_seconds;

            ScratchFolder folder;
            render_drone(take, folder.file("t.wav"), {}, card_route("{}"));
            const TakeRecipe recipe = read_take_recipe(folder.file("t.wav"));
            EXPECT_EQ(recipe.ends, ends);
            EXPECT_EQ(recipe.seed, 9u);
        }
    }
}

std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without ends a take is the drone exactly as it always was: the prepared drone's samples in the
// file's format, and a recipe with no end lines.
TEST(TakeEnds, WithoutEndsTheTakeIsTheDroneAsItIs) {
    const ParamSet patches[] = {
        short_patch({{PatchKey::num_layers, 4}, {PatchKey::dropouts, 4}}),
        short_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 200}}),
    };
    for (const ParamSet& patch : patches) {
        ScratchFolder folder;
        const Take take{patch, 5, {}};
        render_drone(take, folder.file("t.wav"), work(0, 3000), card_route("{}"));
        const std::vector<double> y = read_wav(folder.file("t.wav")).samples;
        const PreparedDrone drone = prepare_drone(take);
        std::vector<double> x(static_cast<std::size_t>(drone.plan().total_samples));
        drone_samples(drone, 0, x);
        ASSERT_EQ(y.size(), x.size());
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ(y[n], static_cast<double>(static_cast<float>(x[n]))) << n;
        const std::string bytes = contents_of(folder.file("t.wav"));
        EXPECT_NE(bytes.find("\nseed 5\ncard 2\ncheck "), std::string::npos);
        EXPECT_EQ(recipe_chunk_text("{}", 5, {}), recipe_chunk_text("{}", 5));
        EXPECT_EQ(read_take_recipe(folder.file("t.wav")).ends, TakeEnds{});
    }
    EXPECT_NE(recipe_chunk_text("{}", 5, {0, 10, 0}).find("\nseed 5\nfade_out 10\ncard 2\n"),
              std::string::npos);
    EXPECT_NE(recipe_chunk_text("{}", 5, {2.5, 0.1, 4}).find(
                  "\nseed 5\nfade_in 2.5\nfade_out 0.1\nloop 4\ncard 2\n"),
              std::string::npos);
}

// Ends that do not fit the take are refused in one line before any work (no file); those that
// just fit are taken.
TEST(TakeEnds, EndsThatDoNotFitAreRefusedInOneLine) {
    const std::int64_t take = 60000, sr = 1000;
    const double inf = HUGE_VAL;
    const struct {
        TakeEnds ends;
        const char* says;  // empty: fits
    } rows[] = {
        {{0, 0, 0}, ""},
        {{60, 0, 0}, ""},
        {{0, 0, 60}, ""},
        {{20, 20, 20}, ""},
        {{0, 60.0004, 0}, ""},  // rounds to the take's length
        {{-1, 0, 0}, "the fade-in needs a time in seconds, 0 or more, not -1"},
        {{0, NAN, 0}, "the fade-out needs a time in seconds, 0 or more, not nan"},
        {{0, 0, inf}, "the loop needs a time in seconds, 0 or more, not inf"},
        {{0, 0, -inf}, "the loop needs a time in seconds, 0 or more, not -inf"},
        {{60.001, 0, 0}, "the fade-in (60.001 s) is longer than the take (60 s)"},
        {{0, 0, 1e300}, "the loop (1e+300 s) is longer than the take (60 s)"},
        {{30, 30.5, 0},
         "the fade-in, fade-out and loop together (60.5 s) are longer than the take (60 s)"},
        {{10, 0, 50.5}, "the fade-in, fade-out and loop together (60.5 s)"},
        {{0, 1, 59.5}, "are longer than the take (60 s)"},
    };
    for (const auto& row : rows) {
        const std::optional<std::string> problem = take_ends_problem(row.ends, take, sr);
        if (std::string(row.says).empty()) {
            EXPECT_EQ(problem, std::nullopt) << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << row.says;
        EXPECT_NE(problem->find(row.says), std::string::npos) << *problem;
        EXPECT_EQ(problem->find('\n'), std::string::npos);

        ScratchFolder folder;
        try {
            render_drone(with_ends(short_patch(), row.ends), folder.file("t.wav"), {},
                         card_route("{}"));
            ADD_FAILURE() << "rendered " << row.says;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), *problem);
        }
        EXPECT_TRUE(folder.names().empty());
    }

    const struct {
        const char* text;
        std::optional<double> seconds;
    } texts[] = {{"2.5", 2.5}, {" 10 ", 10.0}, {"0", 0.0}, {"-0", 0.0}, {"1e1", 10.0},
                 {"", std::nullopt}, {"abc", std::nullopt}, {"-1", std::nullopt},
                 {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e400", std::nullopt},
                 {"2,5", std::nullopt}, {"3s", std::nullopt}};
    for (const auto& t : texts) {
        try {
            const double seconds = end_seconds_from_text(loop_word, t.text);
            EXPECT_EQ(std::optional(seconds), t.seconds) << t.text;
            EXPECT_FALSE(std::signbit(seconds)) << t.text;
        } catch (const Error& e) {
            EXPECT_EQ(t.seconds, std::nullopt) << t.text;
            EXPECT_EQ(std::string(e.what()),
                      "the loop needs a time in seconds, 0 or more, not '" + std::string(t.text) +
                          "'");
        }
    }
}

}  // namespace
}  // namespace quorvane
