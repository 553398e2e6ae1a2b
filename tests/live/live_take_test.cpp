#include "live_test_takes.h"

#include "base/error.h"
#include "live/crossfade.h"
#include "take_value/take_stereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::live_test_take;
using test::prepared;

constexpr std::size_t largest_block = 2048;
constexpr std::int64_t take_frames = 480000;  // a minute at 8000 frames per second

// The take's frames [first, first + frames), interleaved, as take_samples gives them.
std::vector<double> frames_of(const PreparedTake& take, std::int64_t first, std::size_t frames) {
    std::vector<double> out(frames * static_cast<std::size_t>(take.channels()));
    take_samples(take, first, out);
    return out;
}

// Asks the live take for up to `frames` frames in blocks of `block`, as a flow does, until it
// gives none.
std::vector<double> play(LiveTake& live, std::size_t frames, std::size_t block) {
    const auto channels = static_cast<std::size_t>(live.format().channels);
    std::vector<double> got, out(block * channels);
    while (got.size() < frames * channels) {
        const std::size_t want = std::min(block, frames - got.size() / channels);
        const std::size_t n = live.render(std::span(out).first(want * channels));
        EXPECT_LE(n, std::min(want, largest_block));
        if (n == 0) break;
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n * channels));
    }
    return got;
}

// Offers a prepared take to the live take, with what it was made from.
std::uint64_t offer(LiveTake& live, const Take& take) {
    return live.offer(prepared(take), take);
}

// Without a change the live take gives the prepared take's frames exactly, from where it was
// sought to the take's end, however the blocks fall; then nothing more.
TEST(LiveTake, GivesThePreparedTakesFramesFromWhereItWasSought) {
    struct Case {
        double width;
        std::int64_t from;
        std::size_t block;
    };
    const Case cases[] = {
        {0, 0, 256}, {0, 1234, 1}, {37.5, 1000, 333}, {100, take_frames - 3000, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(stereo_words(c.width) + " from " + std::to_string(c.from) + " in blocks of " +
                     std::to_string(c.block));
        const Take value = live_test_take(55, c.width);
        const auto take = prepared(value);
        LiveTake live(stream_format(*take), largest_block);
        std::vector<double> out(512 * static_cast<std::size_t>(take->channels()));
        EXPECT_EQ(live.render(out), 0u) << "played before its first take";
        EXPECT_EQ(live.state(), LiveTake::State::waiting);
        live.seek(c.from);
        live.offer(take, value);
        const std::size_t frames = static_cast<std::size_t>(std::min<std::int64_t>(
            6000, take_frames - c.from));
        EXPECT_EQ(play(live, frames, c.block), frames_of(*take, c.from, frames));
        if (c.from + static_cast<std::int64_t>(frames) == take_frames) {
            EXPECT_EQ(live.render(out), 0u);
            EXPECT_EQ(live.state(), LiveTake::State::ended);
        }
    }
}

TEST(LiveTake, CrossfadesOverTenMilliseconds) {
    EXPECT_EQ(crossfade_frames(8000), 80);
    EXPECT_EQ(crossfade_frames(44100), 441);
    EXPECT_EQ(crossfade_frames(96000), 960);
}

// A change takes over at the next block, at the same frame index: crossfade_gain's share of the
// new take and the rest of the old one, every channel of a frame alike, then the new take exactly.
TEST(LiveTake, AChangeCrossfadesAtTheSameMomentAsCrossfadeGainSays) {
    for (const double width : {0.0, 100.0}) {
        SCOPED_TRACE(stereo_words(width));
        const auto before = prepared(live_test_take(55, width));
        const auto after = prepared(live_test_take(110, width));
        const auto ch = static_cast<std::size_t>(before->channels());
        LiveTake live(stream_format(*before), largest_block);
        live.seek(10000);
        live.offer(before, live_test_take(55, width));
        EXPECT_EQ(play(live, 300, 100), frames_of(*before, 10000, 300));
        const std::uint64_t serial = offer(live, live_test_take(110, width));

        const std::vector<double> got = play(live, 1000, 37);
        EXPECT_EQ(live.playing()->serial, serial);
        const std::vector<double> old_take = frames_of(*before, 10300, 1000);
        const std::vector<double> new_take = frames_of(*after, 10300, 1000);
        ASSERT_EQ(got.size(), new_take.size());
        const std::int64_t fade = crossfade_frames(8000);
        for (std::size_t f = 0; f < 1000; ++f) {
            const double g = static_cast<std::int64_t>(f) < fade
                                 ? crossfade_gain(static_cast<std::int64_t>(f), fade)
                                 : 1.0;
            for (std::size_t c = 0; c < ch; ++c) {
                const std::size_t i = f * ch + c;
                const double expected =
                    g < 1.0 ? old_take[i] * (1.0 - g) + new_take[i] * g : new_take[i];
                ASSERT_EQ(got[i], expected) << "frame " << f << " channel " << c;
            }
        }
    }
}

// Changes made during a crossfade wait for its end, and only the latest of them: a dragged knob
// goes from the take heard to the knob's last position, not through every step.
TEST(LiveTake, DuringACrossfadeOnlyTheLatestChangeWaits) {
    const auto first = prepared(live_test_take(55));
    const auto second = prepared(live_test_take(110));
    const auto last = prepared(live_test_take(82));
    LiveTake live(stream_format(*first), largest_block);
    live.offer(first, live_test_take(55));
    play(live, 100, 100);
    live.offer(second, live_test_take(110));
    const std::int64_t fade = crossfade_frames(8000);
    std::vector<double> got = play(live, 20, 20);  // the fade into `second` is under way
    offer(live, live_test_take(66));
    const std::uint64_t latest = offer(live, live_test_take(82));
    const std::vector<double> more = play(live, 400, 20);
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(live.playing()->serial, latest);

    // From frame 100: first into second over the fade, then second into last, then last.
    const auto blend = [&](const PreparedTake& from, const PreparedTake& to, std::int64_t at,
                           std::int64_t j) {
        const double g = crossfade_gain(j, fade);
        return frames_of(from, at, 1)[0] * (1.0 - g) + frames_of(to, at, 1)[0] * g;
    };
    for (std::int64_t f = 0; f < 420; ++f) {
        const std::int64_t at = 100 + f;
        const double expected = f < fade          ? blend(*first, *second, at, f)
                                : f < 2 * fade    ? blend(*second, *last, at, f - fade)
                                                  : frames_of(*last, at, 1)[0];
        ASSERT_EQ(got[static_cast<std::size_t>(f)], expected) << "frame " << at;
    }
}

// The playing side never frees a take: one it let go of lives until release(), on the preparing
// side; an offer never taken is freed by the newer one that takes its place.
TEST(LiveTake, TakesLetGoAreFreedByReleaseAndOffersNotTakenByTheNextOffer) {
    const Take value = live_test_take(55);
    std::weak_ptr<const PreparedTake> first, passed_over;
    LiveTake live(StreamFormat{8000, 1}, largest_block);
    {
        const auto take = prepared(value);
        first = take;
        live.offer(take, value);
    }
    play(live, 500, 250);
    offer(live, live_test_take(110));
    play(live, 500, 250);  // past the crossfade
    EXPECT_EQ(live.let_go(), 1u);
    EXPECT_FALSE(first.expired()) << "freed by the playing side";
    live.release();
    EXPECT_TRUE(first.expired());

    {
        const auto take = prepared(live_test_take(66));
        passed_over = take;
        live.offer(take, live_test_take(66));
    }
    offer(live, live_test_take(82));
    EXPECT_TRUE(passed_over.expired());
}

// A take with a loop, repeated, runs from its last frame straight into its first; without repeat,
// or without a loop, it ends at its end.
TEST(LiveTake, ARepeatedLoopRunsFromItsLastFrameIntoItsFirst) {
    struct Case {
        const char* what;
        double width;
        TakeEnds ends;
        bool repeat;
        bool repeats;
    };
    const TakeEnds loop{0, 0, 2};
    const Case cases[] = {
        {"a loop repeated", 0, loop, true, true},
        {"a stereo loop repeated", 100, loop, true, true},
        {"a loop not repeated", 0, loop, false, false},
        {"no loop", 0, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Take value = live_test_take(55, c.width, c.ends);
        const auto take = prepared(value);
        LiveTake live(stream_format(*take), largest_block);
        live.set_repeat_loop(c.repeat);
        live.seek(take_frames - 500);
        live.offer(take, value);
        std::vector<double> expected = frames_of(*take, take_frames - 500, 500);
        if (c.repeats) {
            const std::vector<double> head = frames_of(*take, 0, 800);
            expected.insert(expected.end(), head.begin(), head.end());
        }
        EXPECT_EQ(play(live, 1300, 300), expected);
        EXPECT_EQ(live.state(), c.repeats ? LiveTake::State::playing : LiveTake::State::ended);
    }
}

// A seek cuts to the frame asked for at the next block, even in the middle of a crossfade, which
// it ends; one past the take's end ends it.
TEST(LiveTake, ASeekLandsWhereAsked) {
    const auto take = prepared(live_test_take(55));
    const auto changed = prepared(live_test_take(110));
    LiveTake live(stream_format(*take), largest_block);
    live.offer(take, live_test_take(55));
    play(live, 1000, 250);
    live.seek(40000);
    EXPECT_EQ(play(live, 500, 128), frames_of(*take, 40000, 500));

    offer(live, live_test_take(110));
    play(live, 30, 30);  // into the crossfade
    live.seek(20000);
    EXPECT_EQ(play(live, 500, 128), frames_of(*changed, 20000, 500));
    EXPECT_EQ(live.let_go(), 1u);

    live.seek(take_frames + 100);
    std::vector<double> out(128);
    EXPECT_EQ(live.render(out), 0u);
    EXPECT_EQ(live.state(), LiveTake::State::ended);
}

// A take of another sample rate or channel count needs a stream of its own: the live take says so
// before it is offered, refuses it, and the take playing goes on.
TEST(LiveTake, ATakeOfAnotherStreamFormatIsRefusedAndTheTakePlaysOn) {
    const auto take = prepared(live_test_take(55));
    LiveTake live(stream_format(*take), largest_block);
    live.offer(take, live_test_take(55));
    play(live, 100, 100);
    EXPECT_TRUE(live.fits(*prepared(live_test_take(110))));
    const Take stereo = live_test_take(55, 100);
    const Take faster = live_test_take(55, 0, {}, "22050");
    for (const Take& other : {stereo, faster}) {
        const auto other_take = prepared(other);
        EXPECT_FALSE(live.fits(*other_take));
        EXPECT_THROW(live.offer(other_take, other), Error);
    }
    EXPECT_EQ(play(live, 500, 100), frames_of(*take, 100, 500));
}

}  // namespace
}  // namespace quorvane
