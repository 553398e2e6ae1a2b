#include "audition/audition_player.h"
#include "analysis/render_drone.h"
#include "take_value/take_stereo.h"
#include "support/scratch_folder.h"
#include "sound_server.h"
#include "stereo_sink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <iostream>
#include <cmath>
#include <thread>
#include <vector>

namespace quorvane::audition {
namespace {

using test::best_offset;
using test::read_wav_floats;
using test::sounding;
using test::MonitorRecording;

ParamSet patch(std::int64_t rate, int base_frequency = 55, const char* tape = "NORMAL") {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::tape_speed_switch, tape);
    p.set(PatchKey::sample_rate_switch, std::to_string(rate));
    p.set(PatchKey::base_frequency, base_frequency);
    p.set(PatchKey::random_drift, 10);
    return p;
}

// Every take here has its own seed, so that the same take can be made again to compare.
Take seeded(const ParamSet& params, std::uint64_t seed, double width = 0, TakeEnds ends = {}) {
    return Take{params, seed, ends, width};
}

// Runs the event loop until `done` or `limit` milliseconds have passed.
template <typename Done>
void run_events_until(Done done, int limit) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    while (!done() && clock.elapsed() < limit) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
void run_events_for(int ms) {
    run_events_until([] { return false; }, ms);
}

std::vector<float> take_samples(const ParamSet& params, std::uint64_t seed) {
    const PreparedDrone take = prepare_drone(seeded(params, seed));
    std::vector<double> samples(static_cast<std::size_t>(take.plan().total_samples));
    drone_samples(take, 0, samples);
    return std::vector<float>(samples.begin(), samples.end());
}

// A take's frames (interleaved, two channels for a stereo width) as 32-bit floats.
std::vector<float> take_frames(const ParamSet& params, std::uint64_t seed, double width) {
    const PreparedTake take = prepare_take(seeded(params, seed, width));
    std::vector<double> samples(static_cast<std::size_t>(take.total_samples() * take.channels()));
    take_samples(take, 0, samples);
    return std::vector<float>(samples.begin(), samples.end());
}

class Audition : public testing_support::ScratchFolder {};

// What the sound server got is, sample for sample, the file the render writes with the same patch
// and seed, from the chosen moment to the take's end.
TEST_F(Audition, PlaysExactlyTheSamplesTheRenderWrites) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    ASSERT_TRUE(AuditionPlayer::unavailable_reason().isEmpty())
        << "the test sound server is not reachable: "
        << AuditionPlayer::unavailable_reason().toStdString();
    const ParamSet take = patch(sink->rate, 55, "DOUBLE");  // 30 s
    const std::string path = (folder_ / "take.wav").string();
    render_drone(seeded(take, 1234), path);
    const std::vector<float> file = read_wav_floats(path);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(30 * sink->rate));

    bool ended = false;
    QString error = "not ended";
    const test::Heard heard = test::heard_without_gaps([&] {
        MonitorRecording recording(*sink);
        run_events_for(300);
        AuditionPlayer player;
        ended = false;
        QObject::connect(&player, &AuditionPlayer::finished, [&](const QString& e) {
            ended = true;
            error = e;
        });
        player.play(seeded(take, 1234), 28.5);
        run_events_until([&] { return ended; }, 10000);
        run_events_for(300);
        EXPECT_FALSE(player.active());
        return sounding(recording.stop());
    });
    ASSERT_EQ(heard.gaps, 0u) << "the stream ran dry in every attempt";
    ASSERT_TRUE(ended);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // Found by cross-correlation near the chosen moment; the recording may miss a few
    // milliseconds at its start while the sink wakes up.
    ASSERT_GT(heard.samples.size(), static_cast<std::size_t>(sink->rate));
    const std::int64_t start = static_cast<std::int64_t>(28.5 * static_cast<double>(sink->rate));
    const std::int64_t at = best_offset(file, heard.samples, start - sink->rate / 10,
                                        start + sink->rate / 10, 4096);
    EXPECT_LE(at - start, sink->rate / 20) << "the first 50 ms were not heard";
    EXPECT_GE(at, start);
    ASSERT_EQ(at + static_cast<std::int64_t>(heard.samples.size()),
              static_cast<std::int64_t>(file.size()))
        << "the take was not heard to its end";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < heard.samples.size(); ++i)
        if (heard.samples[i] != file[static_cast<std::size_t>(at) + i]) ++differing;
    EXPECT_EQ(differing, 0u) << "of " << heard.samples.size();
}

// A control changed while it plays is heard from the same moment of the take, after a crossfade of
// at most 20 ms; before that the old take plays on unbroken. (How soon it is heard is a figure of
// bench/audition_bench, not a bound here: it depends on the machine's load.)
TEST_F(Audition, ChangedControlIsHeardWithinTheBoundFromTheSameMoment) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const ParamSet before = patch(sink->rate, 55);
    const ParamSet after = patch(sink->rate, 110);
    const std::vector<float> old_take = take_samples(before, 99);
    const std::vector<float> new_take = take_samples(after, 99);

    std::size_t recorded_at_change = 0;
    const test::Heard heard = test::heard_without_gaps([&] {
        MonitorRecording recording(*sink);
        run_events_for(300);
        AuditionPlayer player;
        player.play(seeded(before, 99), 5.0);
        run_events_until([&] { return player.heard_seconds().value_or(0) > 5.8; }, 60000);
        EXPECT_TRUE(player.active());
        recorded_at_change = recording.samples_so_far();
        const double at_change_seconds = player.heard_seconds().value_or(0);
        player.change(seeded(after, 99));
        // Until the new take has been heard for most of a second.
        run_events_until(
            [&] {
                return player.take() && player.take()->drone().plan().base_frequency == 110 &&
                       player.heard_seconds().value_or(0) > at_change_seconds + 1.0;
            },
            60000);
        player.stop();
        run_events_for(200);
        return sounding(recording.stop());
    });
    ASSERT_EQ(heard.gaps, 0u) << "the stream ran dry in every attempt";
    ASSERT_GT(heard.samples.size(), static_cast<std::size_t>(sink->rate));
    ASSERT_LT(heard.at.front() + static_cast<std::size_t>(sink->rate / 2), recorded_at_change)
        << "the sound did not start before the change";
    const std::int64_t start = 5 * sink->rate;
    const std::int64_t at =
        best_offset(old_take, heard.samples, start, start + sink->rate / 10, 4096);
    ASSERT_GE(at, start);

    // Old take up to `old_until`, new take from `new_from`, both at the take's own indices.
    const auto& got = heard.samples;
    std::size_t old_until = 0;
    while (old_until < got.size() &&
           got[old_until] == old_take[static_cast<std::size_t>(at) + old_until])
        ++old_until;
    std::size_t new_from = got.size();
    while (new_from > old_until &&
           got[new_from - 1] == new_take[static_cast<std::size_t>(at) + new_from - 1])
        --new_from;
    ASSERT_LT(old_until, got.size()) << "the change was never heard";
    ASSERT_GT(got.size() - new_from, static_cast<std::size_t>(sink->rate / 2))
        << "the new take was not heard for long after the change";
    EXPECT_LE(new_from - old_until, static_cast<std::size_t>(0.020 * sink->rate))
        << "crossfade longer than 20 ms";
    // From the moment of the take that was being heard when the control changed to the first
    // changed sound, in the take's time (a stream that ran dry adds its own silence on top).
    const std::size_t heard_at_change = static_cast<std::size_t>(
        std::lower_bound(heard.at.begin(), heard.at.end(), recorded_at_change) -
        heard.at.begin());
    const double delay =
        (static_cast<double>(old_until) - static_cast<double>(heard_at_change)) / sink->rate;
    std::cout << "The change was heard " << delay << " s after it was made\n";
    EXPECT_GT(delay, 0.0) << "heard before it was made";
}

// A stereo take reaches the sound server as a two-channel stream, and what a two-channel sink
// gets is the take's frames, left and right, from the chosen moment to the take's end.
TEST_F(Audition, PlaysAStereoTakeAsTwoChannelsOfItsFrames) {
    QUORVANE_NEED_SOUND_SERVER(mono);
    std::optional<test::StereoSink> stereo = test::StereoSink::load(*mono);
    ASSERT_TRUE(stereo) << "no two-channel sink could be added to the test sound server";
    const test::TestSink& sink = stereo->sink();
    const ParamSet take = patch(sink.rate, 55, "DOUBLE");  // 30 s
    const std::vector<float> frames = take_frames(take, 1234, 100);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(2 * 30 * sink.rate));

    std::vector<std::string> formats;
    const test::Heard heard = test::heard_without_gaps([&] {
        const test::StreamFormatWatch watch;
        EXPECT_TRUE(watch.subscribed());
        MonitorRecording recording(sink);
        run_events_for(300);
        AuditionPlayer player;
        bool ended = false;
        QObject::connect(&player, &AuditionPlayer::finished, [&](const QString& e) {
            ended = true;
            EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        });
        player.play(seeded(take, 1234, 100), 28.5);
        run_events_until([&] { return ended; }, 10000);
        EXPECT_TRUE(ended);
        run_events_for(300);
        formats = watch.formats();
        return test::sounding_frames(recording.stop(), 2);
    });
    ASSERT_EQ(heard.gaps, 0u) << "the stream ran dry in every attempt";
    EXPECT_EQ(formats,
              std::vector<std::string>{"float32le 2ch " + std::to_string(sink.rate) + "Hz"});

    // Found by the left channel near the chosen moment, then compared frame for frame.
    ASSERT_GT(heard.at.size(), static_cast<std::size_t>(sink.rate));
    const std::int64_t start = static_cast<std::int64_t>(28.5 * static_cast<double>(sink.rate));
    const std::int64_t at =
        best_offset(test::channel_of(frames, 2, 0), test::channel_of(heard.samples, 2, 0),
                    start - sink.rate / 10, start + sink.rate / 10, 4096);
    EXPECT_GE(at, start);
    EXPECT_LE(at - start, sink.rate / 20) << "the first 50 ms were not heard";
    ASSERT_EQ(2 * at + static_cast<std::int64_t>(heard.samples.size()),
              static_cast<std::int64_t>(frames.size()))
        << "the take was not heard to its end";
    EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(), frames.begin() + 2 * at));
}

// A knob changed while a stereo take plays: the same stream plays on, and from the same moment
// of the take the changed take's frames are heard after a crossfade of at most 20 ms.
TEST_F(Audition, AKnobChangedWhileAStereoTakePlaysIsHeardInTheSameStream) {
    QUORVANE_NEED_SOUND_SERVER(mono);
    std::optional<test::StereoSink> stereo = test::StereoSink::load(*mono);
    ASSERT_TRUE(stereo);
    const test::TestSink& sink = stereo->sink();
    const ParamSet before = patch(sink.rate, 55);
    const ParamSet after = patch(sink.rate, 110);
    const std::vector<float> old_take = take_frames(before, 99, 100);
    const std::vector<float> new_take = take_frames(after, 99, 100);

    std::vector<std::string> formats;
    const test::Heard heard = test::heard_without_gaps([&] {
        const test::StreamFormatWatch watch;
        MonitorRecording recording(sink);
        run_events_for(300);
        AuditionPlayer player;
        player.play(seeded(before, 99, 100), 5.0);
        run_events_until([&] { return player.heard_seconds().value_or(0) > 5.8; }, 60000);
        const double at_change = player.heard_seconds().value_or(0);
        player.change(seeded(after, 99, 100));
        run_events_until(
            [&] {
                return player.take() && player.take()->drone().plan().base_frequency == 110 &&
                       player.heard_seconds().value_or(0) > at_change + 1.0;
            },
            60000);
        player.stop();
        run_events_for(200);
        formats = watch.formats();
        return test::sounding_frames(recording.stop(), 2);
    });
    ASSERT_EQ(heard.gaps, 0u) << "the stream ran dry in every attempt";
    EXPECT_EQ(formats.size(), 1u) << "a change of a knob made a new stream";
    ASSERT_GT(heard.at.size(), static_cast<std::size_t>(sink.rate));
    const std::int64_t start = 5 * sink.rate;
    const auto at = static_cast<std::size_t>(
        best_offset(test::channel_of(old_take, 2, 0), test::channel_of(heard.samples, 2, 0), start,
                    start + sink.rate / 10, 4096));
    const auto& got = heard.samples;
    const std::size_t frames = got.size() / 2;
    const auto same_frame = [&](const std::vector<float>& take, std::size_t f) {
        return got[2 * f] == take[2 * (at + f)] && got[2 * f + 1] == take[2 * (at + f) + 1];
    };
    std::size_t old_until = 0;
    while (old_until < frames && same_frame(old_take, old_until)) ++old_until;
    std::size_t new_from = frames;
    while (new_from > old_until && same_frame(new_take, new_from - 1)) --new_from;
    ASSERT_LT(old_until, frames) << "the change was never heard";
    EXPECT_GT(old_until, static_cast<std::size_t>(sink.rate / 2)) << "the old take was cut short";
    ASSERT_GT(frames - new_from, static_cast<std::size_t>(sink.rate / 2))
        << "the new take was not heard for long after the change";
    EXPECT_LE(new_from - old_until, static_cast<std::size_t>(0.020 * sink.rate))
        << "crossfade longer than 20 ms";
}

// The width set to or from 0 while a take plays needs another stream format: a new stream of one
// or two channels each time, the take carrying on from about where it was heard.
TEST_F(Audition, AWidthSetToOrFromZeroWhilePlayingMakesANewStreamFromTheSameMoment) {
    QUORVANE_NEED_SOUND_SERVER(mono);
    std::optional<test::StereoSink> stereo = test::StereoSink::load(*mono);
    ASSERT_TRUE(stereo);
    const test::TestSink& sink = stereo->sink();
    test::StreamFormatWatch watch;
    AuditionPlayer player;
    int takes = 0;
    QObject::connect(&player, &AuditionPlayer::take_changed, [&] { ++takes; });
    player.play(seeded(patch(sink.rate), 7), 5.0);
    run_events_until([&] { return player.heard_seconds().value_or(0) > 5.5; }, 60000);
    for (const double width : {100.0, 0.0}) {
        SCOPED_TRACE(stereo_words(width));
        const double before = player.heard_seconds().value_or(0);
        player.change(seeded(patch(sink.rate), 7, width));
        run_events_until(
            [&] {
                return player.take() && player.take()->stereo_width() == width &&
                       player.heard_seconds().value_or(0) > before + 0.3;
            },
            60000);
        ASSERT_TRUE(player.active());
        ASSERT_TRUE(player.take());
        EXPECT_EQ(player.take()->channels(), stereo_channels(width));
        // Not from the start again, nor far past where it was: the new stream starts where the
        // old one was read to, at most the sound server's buffer ahead of the ear.
        const double now = player.heard_seconds().value_or(0);
        EXPECT_GT(now, before);
        EXPECT_LT(now, before + 2.0);
    }
    // The last stream's format is looked up while it still plays.
    EXPECT_TRUE(watch.wait_for_streams(3, std::chrono::seconds(20)));
    player.stop();
    const std::string rate = std::to_string(sink.rate) + "Hz";
    EXPECT_EQ(watch.formats(), (std::vector<std::string>{"float32le 1ch " + rate,
                                                         "float32le 2ch " + rate,
                                                         "float32le 1ch " + rate}));
    EXPECT_EQ(takes, 3);
}

TEST_F(Audition, StopAndPlayAgainAndDestroyWhilePlaying) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    auto player = std::make_unique<AuditionPlayer>();
    bool ended = false;
    QObject::connect(player.get(), &AuditionPlayer::finished, [&] { ended = true; });
    player->play(seeded(patch(sink->rate), 5), 0);
    run_events_until([&] { return player->heard_seconds().has_value(); }, 60000);
    ASSERT_TRUE(player->heard_seconds().has_value());
    player->stop();
    EXPECT_FALSE(player->active());
    player->play(seeded(patch(sink->rate), 5), 40.0);
    // Heard from the chosen moment on, not from where the first play was.
    run_events_until([&] { return player->heard_seconds().value_or(0) > 40.1; }, 60000);
    EXPECT_GT(player->heard_seconds().value_or(0), 40.1);
    player.reset();  // while it plays: ends without a hang or a crash
    EXPECT_FALSE(ended);  // stop and destruction are not an ending of the take
}

// A player is made without waiting for the sound server, and hears of it by output_changed.
TEST_F(Audition, LearnsOfTheServerWithoutAskingIt) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    AuditionPlayer player;
    EXPECT_FALSE(player.output_known());
    EXPECT_TRUE(player.output_unavailable().isEmpty());
    int changes = 0;
    QObject::connect(&player, &AuditionPlayer::output_changed, [&] { ++changes; });
    run_events_until([&] { return player.output_known(); }, 10000);
    ASSERT_TRUE(player.output_known());
    EXPECT_TRUE(player.output_unavailable().isEmpty()) << player.output_unavailable().toStdString();
    EXPECT_EQ(changes, 1);
}

// The test command runs this one again with no sound server at all.
TEST(AuditionWithoutOutput, SaysWhyAndFailsAPlayWithoutHanging) {
    if (std::getenv("QUORVANE_EXPECT_NO_AUDIO_OUTPUT") == nullptr)
        GTEST_SKIP() << "runs as its own test with no sound server (audition_without_output)";
    EXPECT_EQ(AuditionPlayer::unavailable_reason().toStdString(), "No audio output device");
    {
        AuditionPlayer player;
        EXPECT_FALSE(player.output_known());
        int changes = 0;
        QObject::connect(&player, &AuditionPlayer::output_changed, [&] { ++changes; });
        run_events_until([&] { return player.output_known(); }, 10000);
        ASSERT_TRUE(player.output_known());
        EXPECT_EQ(player.output_unavailable().toStdString(), "No audio output device");
        EXPECT_EQ(changes, 1);
    }
    // Played at once, before the server's first answer: it fails all the same, for that reason.
    AuditionPlayer player;
    QString error;
    QObject::connect(&player, &AuditionPlayer::finished, [&](const QString& e) { error = e; });
    player.play(seeded(patch(22050), 5), 0);
    run_events_until([&] { return !player.active(); }, 5000);
    EXPECT_FALSE(player.active());
    EXPECT_EQ(error.toStdString(), "No audio output device");
}

}  // namespace
}  // namespace quorvane::audition
