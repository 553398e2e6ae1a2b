#include "audition/audition_feeder.h"
#include "take_value/take_stereo.h"
#include "prepare/prepared_drone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace quorvane::audition {
namespace {

using namespace std::chrono_literals;

// One minute at the default 8000 Hz makes a take of 480000 samples, the length the first test
// counts on.
ParamSet patch(int base_frequency, const char* rate = "8000") {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::sample_rate_switch, rate);
    p.set(PatchKey::base_frequency, base_frequency);
    p.set(PatchKey::glitch_chance, 10);
    p.set(PatchKey::random_drift, 10);
    return p;
}

// Every take here has its own seed, so that the same take can be made again to compare.
Take seeded(const ParamSet& params, std::uint64_t seed, double width = 0, TakeEnds ends = {}) {
    return Take{params, seed, ends, width};
}

// The take's samples as the file holds them (32-bit floats).
std::vector<float> take_samples(const ParamSet& params, std::uint64_t seed, std::int64_t first,
                                std::size_t count) {
    const PreparedDrone take = prepare_drone(seeded(params, seed));
    std::vector<double> samples(count);
    drone_samples(take, first, samples);
    return std::vector<float>(samples.begin(), samples.end());
}

// A take's frames (interleaved, `width`'s channels each) as the feeder makes them.
std::vector<double> take_frames(const ParamSet& params, std::uint64_t seed, double width,
                                std::int64_t first, std::size_t frames) {
    const PreparedTake take = prepare_take(seeded(params, seed, width));
    std::vector<double> samples(frames * static_cast<std::size_t>(take.channels()));
    take_samples(take, first, samples);
    return samples;
}

std::vector<float> floats(const std::vector<double>& samples) {
    return std::vector<float>(samples.begin(), samples.end());
}

// Reads the stream as the output does, waiting for samples by the stream's bell, until `count`
// samples have come (or the stream holds no more).
std::vector<float> read_ring(AuditionFeeder& feeder, std::size_t count) {
    const std::shared_ptr<AuditionStream> stream = feeder.status().stream;
    std::vector<float> got(count);
    std::size_t have = 0;
    const std::atomic<bool> never{false};
    while (stream && have < count) {
        const std::size_t n = stream->ring.read(got.data() + have, count - have);
        have += n;
        if (n == 0 && !stream->ring.wait_readable(never)) break;
    }
    got.resize(have);
    return got;
}

void wait_for_phase(AuditionFeeder& feeder, AuditionFeeder::Phase phase) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    // Polls for ten seconds at most, so that a phase that never comes fails the test instead of
    // hanging it.
    while (feeder.status().phase != phase && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(feeder.status().phase, phase);
}

// A stereo take's stream: two channels, the take's frames from the chosen moment to its end,
// whole frames only however the ring is read.
TEST(AuditionFeeder, FillsAStereoStreamWithTheTakesFrames) {
    for (const double from : {0.0, 59.9}) {
        AuditionFeeder feeder;
        feeder.play(seeded(patch(55), 9, 100), from);
        wait_for_phase(feeder, AuditionFeeder::Phase::playing);
        const std::shared_ptr<AuditionStream> stream = feeder.status().stream;
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->channels, 2);
        EXPECT_EQ(feeder.status().take->channels(), 2);
        const auto first = static_cast<std::int64_t>(std::floor(from * 8000));
        EXPECT_EQ(stream->read_index(), first);
        const std::size_t frames = std::min<std::size_t>(8000, 480000 - first);
        // An odd count of frames first: the index counts frames, not samples.
        const std::size_t part = std::min<std::size_t>(1001, frames - 1);
        std::vector<float> got = read_ring(feeder, 2 * part);
        EXPECT_EQ(stream->read_index(), first + static_cast<std::int64_t>(part));
        const std::vector<float> rest = read_ring(feeder, 2 * frames - got.size());
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, floats(take_frames(patch(55), 9, 100, first, frames))) << from;
        if (first + static_cast<std::int64_t>(frames) == 480000) {
            EXPECT_TRUE(stream->drained());
        }
    }
}

// A looped take repeated: its last frame runs into its first, mono and stereo alike.
TEST(AuditionFeeder, RepeatedLoopRunsFromTheLastFrameIntoTheFirst) {
    const TakeEnds loop{0, 0, 2};
    for (const double width : {0.0, 100.0}) {
        SCOPED_TRACE(stereo_words(width));
        const auto ch = static_cast<std::size_t>(stereo_channels(width));
        AuditionFeeder feeder;
        feeder.set_repeat_loop(true);
        feeder.play(seeded(patch(55), 3, width, loop), 59.9);
        wait_for_phase(feeder, AuditionFeeder::Phase::playing);
        const std::vector<float> got = read_ring(feeder, (800 + 500) * ch);
        const PreparedTake take = prepare_take(seeded(patch(55), 3, width, loop));
        std::vector<double> expected(1300 * ch);
        take_samples(take, 480000 - 800, std::span(expected).first(800 * ch));
        take_samples(take, 0, std::span(expected).subspan(800 * ch));
        EXPECT_EQ(got, floats(expected));
    }
}

TEST(AuditionFeeder, FillsTheRingWithTheTakesSamplesFromTheChosenMoment) {
    for (const double from : {0.0, 12.5, 59.9}) {
        AuditionFeeder feeder;
        feeder.play(seeded(patch(55), 9), from);
        wait_for_phase(feeder, AuditionFeeder::Phase::playing);
        const auto first = static_cast<std::int64_t>(std::floor(from * 8000));
        const std::size_t count = std::min<std::size_t>(8000, 480000 - first);
        const std::shared_ptr<AuditionStream> stream = feeder.status().stream;
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->read_index(), first);
        const std::vector<float> got = read_ring(feeder, count);
        EXPECT_EQ(got, take_samples(patch(55), 9, first, count)) << from;
        if (first + static_cast<std::int64_t>(count) == 480000) {
            EXPECT_TRUE(stream->drained());
        }
    }
}

// What the stream holds across a change: the take of patch(55) played from 10 s with `seed` (and
// stereo `width`), then, while it plays, changed to patch(110); read as the output reads it, 2000
// frames before the change and 4000 after it was taken.
std::vector<float> read_across_a_change(std::uint64_t seed, double width = 0) {
    const std::size_t channels = width > 0 ? 2 : 1;
    AuditionFeeder feeder;
    feeder.play(seeded(patch(55), seed, width), 10.0);
    wait_for_phase(feeder, AuditionFeeder::Phase::playing);
    std::vector<float> got = read_ring(feeder, 2000 * channels);
    const std::uint64_t serial = feeder.status().take_serial;
    feeder.change(seeded(patch(110), seed, width));
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (feeder.status().take_serial == serial && std::chrono::steady_clock::now() < give_up) {
        const std::vector<float> more = read_ring(feeder, 100 * channels);
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(feeder.status().stream->channels, static_cast<int>(channels));
    const std::vector<float> more = read_ring(feeder, 4000 * channels);
    got.insert(got.end(), more.begin(), more.end());
    return got;
}

// A change while it plays: the old take up to some sample, then at most crossfade_seconds of a
// blend, then exactly the new take at the same indices, the take's time running on unbroken.
TEST(AuditionFeeder, ChangeCrossfadesIntoTheNewTakeAtTheSameMoment) {
    const std::vector<float> got = read_across_a_change(4);

    const std::vector<float> old_take = take_samples(patch(55), 4, 80000, got.size());
    const std::vector<float> new_take = take_samples(patch(110), 4, 80000, got.size());
    std::size_t old_until = 0;
    while (old_until < got.size() && got[old_until] == old_take[old_until]) ++old_until;
    std::size_t new_from = got.size();
    while (new_from > 0 && got[new_from - 1] == new_take[new_from - 1]) --new_from;
    ASSERT_LT(old_until, got.size()) << "the change never came";
    EXPECT_GE(old_until, 2000u);
    EXPECT_LE(new_from - old_until, static_cast<std::size_t>(crossfade_seconds * 8000) + 1);
    EXPECT_LT(new_from, got.size() - 3000);
    // The blend stays between the two takes: no click.
    for (std::size_t i = old_until; i < new_from; ++i) {
        EXPECT_LE(got[i], std::max(old_take[i], new_take[i]) + 1e-6f) << i;
        EXPECT_GE(got[i], std::min(old_take[i], new_take[i]) - 1e-6f) << i;
    }
}

// The change's crossfade as the ring holds it: 10 ms (80 frames at 8000 per second), the new
// take's share rising along a raised cosine, sin^2(pi/2 * (j + 1/2) / 80) at step j, and the old
// take's falling with it, so the two always add up to one; before it the old take exactly, after it
// the new one. Written out here, not taken from the feeder: a shorter fade would click. A stereo
// take fades both channels of a frame by the same share.
TEST(AuditionFeeder, AChangeCrossfadesOverTenMillisecondsAlongARaisedCosine) {
    constexpr std::size_t fade = 80;
    for (const double width : {0.0, 100.0}) {
        SCOPED_TRACE(stereo_words(width));
        const std::size_t ch = width > 0 ? 2 : 1;
        const std::vector<float> got = read_across_a_change(6, width);
        ASSERT_EQ(got.size() % ch, 0u);
        const std::size_t frames = got.size() / ch;

        const std::vector<double> old_take = take_frames(patch(55), 6, width, 80000, frames);
        const std::vector<double> new_take = take_frames(patch(110), 6, width, 80000, frames);
        const auto frame_is = [&](std::size_t f, auto value) {
            for (std::size_t c = 0; c < ch; ++c)
                if (got[f * ch + c] != static_cast<float>(value(f * ch + c))) return false;
            return true;
        };
        const auto old_at = [&](std::size_t i) { return old_take[i]; };
        const auto new_at = [&](std::size_t i) { return new_take[i]; };
        std::size_t old_until = 0;
        while (old_until < frames && frame_is(old_until, old_at)) ++old_until;
        ASSERT_LT(old_until + fade, frames) << "the change never came";
        const auto blend = [&](std::size_t at, std::size_t j, std::size_t c) {
            const double s =
                std::sin(std::numbers::pi / 2 * (static_cast<double>(j) + 0.5) / fade);
            const double g = s * s;
            const std::size_t i = (at + j) * ch + c;
            return static_cast<float>(old_take[i] * (1 - g) + new_take[i] * g);
        };
        const auto blends_from = [&](std::size_t at) {
            for (std::size_t j = 0; j < fade; ++j)
                for (std::size_t c = 0; c < ch; ++c)
                    if (std::fabs(got[(at + j) * ch + c] - blend(at, j, c)) > 1e-6f) return false;
            return true;
        };
        // The fade's first share is tiny: its first frame may round to the old take's.
        std::size_t start = old_until;
        if (!blends_from(start) && start > 0 && blends_from(start - 1)) --start;
        for (std::size_t j = 0; j < fade; ++j)
            for (std::size_t c = 0; c < ch; ++c)
                EXPECT_NEAR(got[(start + j) * ch + c], blend(start, j, c), 1e-6f)
                    << "step " << j << " of the fade, channel " << c;
        for (std::size_t f = start + fade; f < frames; ++f)
            ASSERT_TRUE(frame_is(f, new_at)) << f - start << " after the fade began";
    }
}

// A change to a take of another stream format, another rate or a stereo width set to or from 0,
// asks for a new stream in that format, from the moment reading of the old one got to.
TEST(AuditionFeeder, AnotherStreamFormatAsksForANewStreamFromTheSameMoment) {
    struct Case {
        const char* what;
        const char* rate_before;
        double width_before;
        const char* rate_after;
        double width_after;
    };
    const Case cases[] = {
        {"another rate", "8000", 0, "22050", 0},
        {"mono to stereo", "8000", 0, "8000", 100},
        {"stereo to mono", "8000", 37.5, "8000", 0},
        {"stereo at another rate", "8000", 100, "22050", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AuditionFeeder feeder;
        feeder.play(seeded(patch(55, c.rate_before), 4, c.width_before), 20.0);
        wait_for_phase(feeder, AuditionFeeder::Phase::playing);
        const std::size_t ch_before = stereo_channels(c.width_before);
        read_ring(feeder, 800 * ch_before);  // 0.1 s: the reader got to 20.1 s
        const std::uint64_t stream = feeder.status().stream->id;
        feeder.change(seeded(patch(55, c.rate_after), 4, c.width_after));
        wait_for_phase(feeder, AuditionFeeder::Phase::format_change);
        feeder.resume_in_new_format();
        const AuditionFeeder::Status status = feeder.status();
        const std::int64_t rate = std::atoll(c.rate_after);
        const int channels = stereo_channels(c.width_after);
        EXPECT_EQ(status.phase, AuditionFeeder::Phase::playing);
        EXPECT_EQ(status.stream->id, stream + 1);
        EXPECT_EQ(status.sample_rate, rate);
        EXPECT_EQ(status.take->channels(), channels);
        EXPECT_EQ(status.stream->rate, rate);
        EXPECT_EQ(status.stream->channels, channels);
        const std::int64_t at = std::llround(20.1 * static_cast<double>(rate));
        EXPECT_EQ(status.stream->read_index(), at);
        EXPECT_EQ(read_ring(feeder, 500 * static_cast<std::size_t>(channels)),
                  floats(take_frames(patch(55, c.rate_after), 4, c.width_after, at, 500)));
    }
}

// A knob changed while a stereo take plays at the same width keeps its stream: the crossfade
// above, no new stream.
TEST(AuditionFeeder, AChangeOfWidthAloneKeepsTheStereoStream) {
    AuditionFeeder feeder;
    feeder.play(seeded(patch(55), 4, 100), 20.0);
    wait_for_phase(feeder, AuditionFeeder::Phase::playing);
    read_ring(feeder, 1600);
    const std::shared_ptr<AuditionStream> stream = feeder.status().stream;
    const std::uint64_t serial = feeder.status().take_serial;
    feeder.change(seeded(patch(55), 4, 40));
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (feeder.status().take_serial == serial && std::chrono::steady_clock::now() < give_up)
        read_ring(feeder, 200);
    const AuditionFeeder::Status status = feeder.status();
    EXPECT_EQ(status.phase, AuditionFeeder::Phase::playing);
    EXPECT_EQ(status.stream, stream);
    ASSERT_TRUE(status.take);
    EXPECT_EQ(status.take->stereo_width(), 40);
}

TEST(AuditionFeeder, PatchThatCannotRenderFailsTheStartWithItsReason) {
    AuditionFeeder feeder;
    ParamSet bad = patch(55);
    bad.set(PatchKey::sample_rate_switch, "fast");
    feeder.play(seeded(bad, 1), 0);
    wait_for_phase(feeder, AuditionFeeder::Phase::failed);
    EXPECT_FALSE(feeder.status().error.empty());
    // A failed change leaves the take playing.
    feeder.play(seeded(patch(55), 1), 0);
    wait_for_phase(feeder, AuditionFeeder::Phase::playing);
    feeder.change(seeded(bad, 1));
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (feeder.status().error_serial < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(feeder.status().error_serial, 2u);
    EXPECT_EQ(feeder.status().phase, AuditionFeeder::Phase::playing);
}

TEST(AuditionFeeder, StopsAndEndsPromptlyEvenWhilePreparingALongTake) {
    const auto begin = std::chrono::steady_clock::now();
    {
        AuditionFeeder feeder;
        ParamSet longest = patch(55, "96000");
        longest.set(PatchKey::duration_minutes, 20);
        longest.set(PatchKey::tape_speed_switch, "HALF");
        feeder.play(seeded(longest, 1), 0);
        std::this_thread::sleep_for(20ms);
        feeder.stop();
        EXPECT_EQ(feeder.status().phase, AuditionFeeder::Phase::idle);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

}  // namespace
}  // namespace quorvane::audition
