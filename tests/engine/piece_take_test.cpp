// Pieces: takes in a row, each joined to the one before it as a loop joins a take's end to its
// beginning, every take outside its head the take of its own seed alone.

#include "render_support.h"

#include "analysis/take_overview.h"
#include "prepare/prepared_drone.h"
#include "prepare/prepared_take.h"
#include "prepare/take_plan.h"
#include "render/drone_signal.h"
#include "take_value/take.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {
namespace {

using test::short_patch;
using test::work;
using test::work_splits;

// Half a minute at 44100 per second (double tape speed halves the minute), so that joins are
// judged at a real rate.
ParamSet piece_patch(std::vector<std::pair<PatchKey, Value>> changes = {}) {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::tape_speed_switch, "DOUBLE");
    // Applied last, so a change can replace the duration or the tape speed set above.
    for (auto& [key, value] : changes) p.set(key, std::move(value));
    return p;
}

// Reads the take front to back in calls of `block` frames. `block` must be above 0, or the loop
// never moves on.
std::vector<double> samples_of(const PreparedTake& take, std::int64_t block = 16384) {
    const auto channels = static_cast<std::size_t>(take.channels());
    // total_samples() counts frames, so a stereo take needs twice as many doubles, its channels
    // interleaved.
    std::vector<double> all(static_cast<std::size_t>(take.total_samples()) * channels);
    for (std::int64_t at = 0; at < take.total_samples(); at += block) {
        // The last call takes only what is left: of 1323000 frames in blocks of 16384, 80 full
        // blocks leave 12280.
        const std::int64_t k = std::min(block, take.total_samples() - at);
        take_samples(take, at,
                     std::span(all).subspan(static_cast<std::size_t>(at) * channels,
                                            static_cast<std::size_t>(k) * channels));
    }
    return all;
}

// `control` governs how the take is prepared, `block` only how it is read afterwards, so a test
// can vary the two separately.
std::vector<double> render(const Take& take, const RenderControl& control = {},
                           std::int64_t block = 16384) {
    return samples_of(prepare_take(take, control), block);
}

// Leaves the piece at its defaults; the size checks below rely on that being a single take.
Take alone(const ParamSet& patch, std::uint64_t seed, double width = 0) {
    return Take{patch, seed, {}, width};
}

// The joint at frame `at` of mono samples: the step across it within the largest step of the
// half second around it, and its second difference within the largest there.
void expect_no_seam(const std::vector<double>& y, std::size_t at, std::size_t channels = 1) {
    // Taken on each side of the joint. The bend at the first frame also reads the one before it,
    // so `at` must be at least 22051 and 22050 frames must follow it.
    const std::size_t around = 22050;
    for (std::size_t c = 0; c < channels; ++c) {
        const auto x = [&](std::size_t n) { return y[n * channels + c]; };
        double largest_step = 0, largest_bend = 0;
        for (std::size_t n = at - around; n < at + around; ++n) {
            // Leaves out n from at - 2 to at + 1, so that a click cannot raise the very limits it
            // is judged by. For a joint at 1323000 that is 1322998 to 1323001.
            if (n + 1 >= at - 1 && n <= at + 1) continue;  // the joint's own
            largest_step = std::max(largest_step, std::fabs(x(n + 1) - x(n)));
            largest_bend = std::max(largest_bend, std::fabs(x(n + 1) - 2 * x(n) + x(n - 1)));
        }
        EXPECT_LE(std::fabs(x(at) - x(at - 1)), largest_step) << "at " << at;
        // The two bends that straddle the joint are centred on `at` and on at - 1. They show a
        // sudden change of slope, which the step alone can miss.
        EXPECT_LE(std::fabs(x(at + 1) - 2 * x(at) + x(at - 1)), largest_bend) << "at " << at;
        EXPECT_LE(std::fabs(x(at) - 2 * x(at - 1) + x(at - 2)), largest_bend) << "at " << at;
    }
}

// The largest magnitude over all channels together; 0 for no samples.
double peak_of(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p = std::max(p, std::fabs(v));
    return p;
}

TEST(PieceTake, EveryTakeIsItsSeedsTakeOutsideItsJoinAndTheJoinsHaveNoSeam) {
    const struct {
        const char* name;
        ParamSet patch;
        double width;
    } rows[] = {
        {"the panel's tone", piece_patch(), 0},
        {"glitches, dropouts, wander",
         piece_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 5},
                      {PatchKey::dropouts, 4}, {PatchKey::random_drift, 10},
                      {PatchKey::num_layers, 5}}),
         0},
        {"loud, limited",
         piece_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 200}}), 0},
        {"saturated and crushed, stereo",
         piece_patch({{PatchKey::saturation, 8}, {PatchKey::bit_depth, "8"},
                      {PatchKey::num_layers, 4}}),
         60},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Take take = alone(row.patch, 42, row.width);
        take.piece.chain = 3;
        take.piece.join_seconds = 2;
        const PreparedTake piece = prepare_take(take);
        // 60 s at double speed is 30 s, or 1323000 frames at 44100. The starts are whole multiples
        // of that: a join lies within the head of the later take and shortens nothing.
        ASSERT_EQ(piece.take_starts(), (std::vector<std::int64_t>{0, 1323000, 2646000}));
        const std::vector<double> y = samples_of(piece);
        const std::size_t channels = row.width > 0 ? 2 : 1;
        // The join of 2 s at 44100 is 88200 frames.
        const std::size_t n = 1323000, join = 88200;
        ASSERT_EQ(y.size(), 3 * n * channels);
        for (std::int64_t i = 0; i < 3; ++i) {
            const std::vector<double> own = render(alone(row.patch, piece_take_seed(42, i), row.width));
            ASSERT_EQ(own.size(), n * channels);
            // The first take has nothing before it to be joined to, so it must match from its
            // first frame.
            const std::size_t from = i == 0 ? 0 : join;
            const auto start = static_cast<std::size_t>(i) * n;
            // Equal to the last bit, up to the take's end, so the join that follows must leave
            // this take's tail alone. For take 1, its own frames from 88200 on are held to the
            // piece's from 1411200 on.
            EXPECT_TRUE(std::equal(own.begin() + static_cast<std::ptrdiff_t>(from * channels),
                                   own.end(),
                                   y.begin() + static_cast<std::ptrdiff_t>((start + from) * channels)))
                << "take " << i;
            if (i > 0) {
                expect_no_seam(y, start, channels);
                // The head's last crossfaded frame runs into the take's own next one.
                expect_no_seam(y, start + join, channels);
            }
        }
        EXPECT_LE(peak_of(y), peak_ceiling * (1 + 1e-12));  // the limit's own rounding
        // With equal seeds the comparisons above would also pass for a piece that repeats one
        // take.
        EXPECT_NE(piece_take_seed(42, 1), piece_take_seed(42, 2));
    }
}

TEST(PieceTake, BlocksAndThreadsChangeNoSample) {
    Take take = alone(short_patch({{PatchKey::glitch_chance, 10}, {PatchKey::glitch_amount, 5},
                                   {PatchKey::dropouts, 3}, {PatchKey::random_drift, 10}}),
                      9);
    take.piece.chain = 2;
    take.piece.then.push_back(PiecePart{short_patch({{PatchKey::saturation, 6}}), 2});
    take.piece.join_seconds = 5;
    // Fade in, fade out and loop, in seconds: all three at work together with the joins.
    take.ends = TakeEnds{1, 2, 3};
    // One thread, read 7 frames at a time, so that the reads' edges fall at odd places within
    // takes and joins.
    const std::vector<double> reference = render(take, work(1, 0), 7);
    // Two takes of the first part and two of the second, 60000 frames each; neither joins nor ends
    // change the length.
    ASSERT_EQ(reference.size(), 240000u);
    // Each split's block sizes the reads as well as the preparing, so it has to be above 0.
    for (const test::WorkSplit& s : work_splits)
        EXPECT_EQ(render(take, work(s.threads, s.block), static_cast<std::int64_t>(s.block)),
                  reference)
            << s.threads << " " << s.block;
}

// A journey: a later patch is made at the first's rate, the piece is written in the finest of
// the parts' formats, and each join passes from one patch's damage to the other's.
TEST(PieceTake, AJourneyTakesTheFirstRateAndTheFinestFormat) {
    const ParamSet crushed = piece_patch({{PatchKey::bit_depth, "8"}, {PatchKey::saturation, 9}});
    ParamSet other = piece_patch({{PatchKey::base_frequency, 110}, {PatchKey::num_layers, 6}});
    // A rate of its own, which the plan has to override with the first part's 44100.
    other.set(PatchKey::sample_rate_switch, "96000");
    Take take = alone(crushed, 5);
    take.piece.then.push_back(PiecePart{other, 1});
    take.piece.then.push_back(PiecePart{crushed, 1});
    take.piece.join_seconds = 3;
    const TakePlan plan = plan_take(take);
    EXPECT_EQ(plan.parts[1].render.sr, 44100);
    // The middle part's format is the finer one, as the parts around it are crushed to 8 bits.
    EXPECT_EQ(plan.format, plan_take(alone(other, 5)).format);
    const PreparedTake piece = prepare_take(plan);
    EXPECT_EQ(piece.format(), plan.format);
    const std::vector<double> y = samples_of(piece);
    ASSERT_EQ(y.size(), 3u * 1323000);
    expect_no_seam(y, 1323000);
    expect_no_seam(y, 2646000);
    EXPECT_LE(peak_of(y), peak_ceiling * (1 + 1e-12));  // the limit's own rounding
    // The seed's index counts takes through the whole piece, not within a part: this is take 1,
    // though the first of its part. The patch is moved to 44100 first, or the frames would not
    // line up.
    const std::vector<double> own =
        render(alone(at_sample_rate(other, 44100), piece_take_seed(5, 1)));
    // Skips the 3 s join, 132300 frames, and compares the rest of the take exactly.
    EXPECT_TRUE(std::equal(own.begin() + 3 * 44100, own.end(), y.begin() + 1323000 + 3 * 44100));
}

// The piece's loop joins its last take into its first; its fades shape the piece as a whole.
TEST(PieceTake, TheLoopAndTheFadesAreThePiecesOwn) {
    Take take = alone(piece_patch({{PatchKey::num_layers, 4}}), 3);
    take.piece.chain = 2;
    take.ends = TakeEnds{0, 0, 4};
    const std::vector<double> looped = render(take);
    // The end laid before the beginning, as a player going round hears it. The wrap falls at frame
    // 30000, with room for the 22051 frames expect_no_seam reads before it.
    std::vector<double> around(looped.end() - 30000, looped.end());
    around.insert(around.end(), looped.begin(), looped.begin() + 30000);
    expect_no_seam(around, 30000);

    take.ends = TakeEnds{2, 3, 0};
    const std::vector<double> faded = render(take);
    take.ends = {};
    const std::vector<double> plain = render(take);
    ASSERT_EQ(faded.size(), plain.size());
    EXPECT_EQ(faded.front(), 0.0);
    EXPECT_EQ(faded.back(), 0.0);
    // Between the fades nothing may differ, the join in the middle of the piece included: a fade
    // made per take would show there.
    EXPECT_TRUE(std::equal(faded.begin() + 2 * 44100, faded.end() - 3 * 44100,
                           plain.begin() + 2 * 44100));
}

// The take view's pitch curve follows each take's own drone across the piece.
TEST(PieceTake, ThePitchCurveIsEachTakesOwn) {
    const ParamSet patch = short_patch({{PatchKey::drift_amount, 10}, {PatchKey::random_drift, 10}});
    Take take = alone(patch, 4);
    take.piece.chain = 3;
    take.piece.join_seconds = 1;
    const PreparedTake piece = prepare_take(take);
    const std::vector<double> hz = pitch_overview(piece, nullptr);
    const std::int64_t total = piece.total_samples();
    ASSERT_EQ(hz.size(), overview_column_count(total));
    const std::vector<std::int64_t> starts = piece.take_starts();
    // Looks at every 97th column only, since each one checked prepares a whole drone.
    for (std::size_t c = 0; c < hz.size(); c += 97) {
        const std::int64_t n = overview_column_first(total, hz.size(), c);
        // The last take starting at or before n. With starts 0, 60000 and 120000, n = 60000 finds
        // 120000 as the first later start, and one back is take 1. The first start is 0, so the
        // index cannot fall below 0.
        const auto i = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), n) -
                                                starts.begin() - 1);
        const PreparedDrone own =
            prepare_drone(alone(patch, piece_take_seed(4, static_cast<std::int64_t>(i))));
        // The lone take counts from its own beginning: frame 70000 of the piece is frame 10000 of
        // take 1.
        EXPECT_EQ(hz[c], main_tone_hz(own, n - starts[i])) << c;
    }
}

// A piece changed while it plays has its take where the playing one is made ahead, off the flow,
// and gives the same samples for it.
TEST(PieceTake, AChangeWhilePlayingMakesTheTakeWhereItPlaysAhead) {
    Take take = alone(short_patch(), 3);
    take.piece.chain = 4;
    const PreparedTake now = prepare_take(take);
    std::vector<double> block(1000);
    // This read must come before prepare_where_playing, which has only `now` to learn the position
    // from. Frame 150000 lies in take 2, counted from 0.
    take_samples(now, 2 * 60000 + 30000, block);  // the flow is half way through take 2
    take.params.set(PatchKey::base_frequency, 110);
    const PreparedTake next = prepare_take(take);
    EXPECT_EQ(prepare_where_playing(next, now), std::optional<std::size_t>(2));
    std::vector<double> after(1000);
    take_samples(next, 2 * 60000 + 30000, after);
    // The changed piece prepared afresh and read from the start, as the measure for the block read
    // from its middle.
    const std::vector<double> whole = render(take);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + 150000));
    // Against a single take that nothing has been read from, there is no take to make ahead.
    EXPECT_EQ(prepare_where_playing(next, prepare_take(alone(short_patch(), 3))), std::nullopt);
}

TEST(PieceTake, APieceThatCannotBeMadeIsRefusedInOneLine) {
    // Each piece gives its number of takes, its later parts and its join in seconds. The takes
    // last 30 s except in the last row, so a join of 40 s or a loop of 31 s is too long, and 9000
    // + 2000 takes pass the limit of 10000.
    const struct {
        const char* name;
        TakePiece piece;
        TakeEnds ends;
        const char* words;
    } rows[] = {
        {"a join longer than a take", {2, {}, 40}, {}, "longer than a take of part 1"},
        {"no takes", {0, {}, 10}, {}, "from 1 to 10000 takes, not 0"},
        {"a later part of none", {1, {PiecePart{piece_patch(), 0}}, 10}, {}, "not 0"},
        {"too many", {9000, {PiecePart{piece_patch(), 2000}}, 10}, {}, "at most 10000 takes"},
        {"no join", {2, {}, 0}, {}, "above 0"},
        {"a loop past the first take", {2, {}, 10}, {0, 0, 31}, "loop"},
        {"too long", {10000, {}, 10}, {}, "at most 100 hours"},
    };
    for (const auto& row : rows) {
        // 10000 takes of half a minute come to about 83 hours, under the limit of 100; takes of 20
        // minutes come to over 3333.
        Take take = alone(row.name == std::string("too long") ? [] {
            ParamSet p;
            p.set(PatchKey::duration_minutes, 20);
            return p;
        }()
                                                               : piece_patch(),
                          1);
        take.piece = row.piece;
        take.ends = row.ends;
        try {
            // Planning alone has to refuse, before any take is prepared.
            plan_take(take);
            ADD_FAILURE() << row.name << ": planned";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(row.words), std::string::npos)
                << row.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace quorvane
