#include "audition/audition_feeder.h"
#include "render/prepared_drone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace quorvane::audition {
namespace {

using namespace std::chrono_literals;

ParamSet patch(int base_frequency, const char* rate = "8000") {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::sample_rate_switch, rate);
    p.set(PatchKey::base_frequency, base_frequency);
    p.set(PatchKey::glitch_chance, 10);
    p.set(PatchKey::random_drift, 10);
    return p;
}

// The take's samples as the file holds them (32-bit floats).
std::vector<float> take_samples(const ParamSet& params, std::uint64_t seed, std::int64_t first,
                                std::size_t count) {
    RenderControl control;
    control.seed = seed;
    const PreparedDrone take = prepare_drone(params, control);
    std::vector<double> samples(count);
    drone_samples(take, first, samples);
    return std::vector<float>(samples.begin(), samples.end());
}

// The same in 64-bit reals, as the feeder blends them before the stream takes 32 bits.
std::vector<double> drone_doubles(const ParamSet& params, std::uint64_t seed, std::int64_t first,
                                  std::size_t count) {
    RenderControl control;
    control.seed = seed;
    std::vector<double> samples(count);
    drone_samples(prepare_drone(params, control), first, samples);
    return samples;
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
    while (feeder.status().phase != phase && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(feeder.status().phase, phase);
}

TEST(AuditionFeeder, FillsTheRingWithTheTakesSamplesFromTheChosenMoment) {
    for (const double from : {0.0, 12.5, 59.9}) {
        AuditionFeeder feeder;
        feeder.play(patch(55), 9, from);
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

// What the stream holds across a change: the take of patch(55) played from 10 s with `seed`,
// then, while it plays, changed to patch(110); read as the output reads it, 2000 samples before
// the change and 4000 after it was taken.
std::vector<float> read_across_a_change(std::uint64_t seed) {
    AuditionFeeder feeder;
    feeder.play(patch(55), seed, 10.0);
    wait_for_phase(feeder, AuditionFeeder::Phase::playing);
    std::vector<float> got = read_ring(feeder, 2000);
    const std::uint64_t serial = feeder.status().take_serial;
    feeder.change(patch(110), seed);
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (feeder.status().take_serial == serial && std::chrono::steady_clock::now() < give_up) {
        const std::vector<float> more = read_ring(feeder, 100);
        got.insert(got.end(), more.begin(), more.end());
    }
    const std::vector<float> more = read_ring(feeder, 4000);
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

// The change's crossfade as the ring holds it: 10 ms (80 samples at 8000 per second), the new
// take's share rising along a raised cosine, sin^2(pi/2 * (j + 1/2) / 80) at step j, and the old
// take's falling with it, so the two always add up to one; before it the old take exactly, after it
// the new one. Written out here, not taken from the feeder: a shorter fade would click.
TEST(AuditionFeeder, AChangeCrossfadesOverTenMillisecondsAlongARaisedCosine) {
    constexpr std::size_t fade = 80;
    const std::vector<float> got = read_across_a_change(6);

    const std::vector<double> old_take = drone_doubles(patch(55), 6, 80000, got.size());
    const std::vector<double> new_take = drone_doubles(patch(110), 6, 80000, got.size());
    std::size_t old_until = 0;
    while (old_until < got.size() && got[old_until] == static_cast<float>(old_take[old_until]))
        ++old_until;
    ASSERT_LT(old_until + fade, got.size()) << "the change never came";
    const auto blend = [&](std::size_t at, std::size_t j) {
        const double s = std::sin(std::numbers::pi / 2 * (static_cast<double>(j) + 0.5) / fade);
        const double g = s * s;
        return static_cast<float>(old_take[at + j] * (1 - g) + new_take[at + j] * g);
    };
    const auto blends_from = [&](std::size_t at) {
        for (std::size_t j = 0; j < fade; ++j)
            if (std::fabs(got[at + j] - blend(at, j)) > 1e-6f) return false;
        return true;
    };
    // The fade's first share is tiny: its first sample may round to the old take's.
    std::size_t start = old_until;
    if (!blends_from(start) && start > 0 && blends_from(start - 1)) --start;
    for (std::size_t j = 0; j < fade; ++j)
        EXPECT_NEAR(got[start + j], blend(start, j), 1e-6f) << "step " << j << " of the fade";
    for (std::size_t i = start + fade; i < got.size(); ++i)
        ASSERT_EQ(got[i], static_cast<float>(new_take[i])) << i - start << " after the fade began";
}

TEST(AuditionFeeder, AnotherSampleRateAsksForANewStreamFromTheSameMoment) {
    AuditionFeeder feeder;
    feeder.play(patch(55), 4, 20.0);
    wait_for_phase(feeder, AuditionFeeder::Phase::playing);
    read_ring(feeder, 800);  // 0.1 s: the reader got to 20.1 s
    const std::uint64_t stream = feeder.status().stream->id;
    feeder.change(patch(55, "22050"), 4);
    wait_for_phase(feeder, AuditionFeeder::Phase::format_change);
    feeder.resume_in_new_format();
    const AuditionFeeder::Status status = feeder.status();
    EXPECT_EQ(status.phase, AuditionFeeder::Phase::playing);
    EXPECT_EQ(status.stream->id, stream + 1);
    EXPECT_EQ(status.sample_rate, 22050);
    EXPECT_EQ(status.stream->read_index(), std::llround(20.1 * 22050));
    EXPECT_EQ(read_ring(feeder, 500),
              take_samples(patch(55, "22050"), 4, std::llround(20.1 * 22050), 500));
}

TEST(AuditionFeeder, PatchThatCannotRenderFailsTheStartWithItsReason) {
    AuditionFeeder feeder;
    ParamSet bad = patch(55);
    bad.set(PatchKey::sample_rate_switch, "fast");
    feeder.play(bad, 1, 0);
    wait_for_phase(feeder, AuditionFeeder::Phase::failed);
    EXPECT_FALSE(feeder.status().error.empty());
    // A failed change leaves the take playing.
    feeder.play(patch(55), 1, 0);
    wait_for_phase(feeder, AuditionFeeder::Phase::playing);
    feeder.change(bad, 1);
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
        feeder.play(longest, 1, 0);
        std::this_thread::sleep_for(20ms);
        feeder.stop();
        EXPECT_EQ(feeder.status().phase, AuditionFeeder::Phase::idle);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

}  // namespace
}  // namespace quorvane::audition
