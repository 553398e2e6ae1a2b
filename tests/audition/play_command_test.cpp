#include "sound_server.h"
#include "stereo_sink.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "take/flac_recipe.h"
#include "take/take_recipe.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using test::best_offset;
using test::read_wav_floats;
using test::MonitorRecording;
using testing_support::read_file;

using Outcome = testing_support::ProgramOutcome;

class PlayCommand : public testing_support::ScratchFolder {
protected:
    Outcome run(std::vector<std::string> args) const {
        args.insert(args.begin(), QUORVANE_RENDER);
        return testing_support::run_program(std::move(args), folder_);
    }
    // The same, stopped (exit 124) when it has not ended after `limit` seconds: a hang fails the
    // test instead of holding it.
    Outcome run_within(int limit, std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/timeout", std::to_string(limit), QUORVANE_RENDER});
        return testing_support::run_program(std::move(args), folder_);
    }
    // Starts the program in the folder without waiting for it, its standard error into `err`;
    // the caller waits for the process it returns (0: it could not be started).
    pid_t start(std::vector<std::string> args, const std::filesystem::path& err) const {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
};

// Ended by itself: exit 0 or 1, never by a signal (run_program gives -1, timeout 128 + signal)
// nor stopped by the time limit (124).
bool ended_by_itself(const Outcome& out) { return out.status == 0 || out.status == 1; }

// --play with OUTPUT: the end of the take is heard, and the file holds exactly what was heard.
TEST_F(PlayCommand, PlaysTheTakeItRendersFromTheChosenMoment) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    Outcome out;
    const test::Heard heard = test::heard_without_gaps([&] {
        MonitorRecording recording(*sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        out = run({"--play", "--from", "29", "--seed", "8", "--set",
                   "sample_rate_switch=" + std::to_string(sink->rate), "--set",
                   "tape_speed_switch=DOUBLE", "--set", "duration_minutes=1", "take.wav"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return test::sounding(recording.stop());
    });
    ASSERT_EQ(heard.gaps, 0u) << "the stream ran dry in every attempt";
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_NE(out.err.find("seed 8"), std::string::npos) << out.err;
    const std::vector<float> file = read_wav_floats((folder_ / "take.wav").string());
    ASSERT_EQ(file.size(), static_cast<std::size_t>(30 * sink->rate));
    ASSERT_FALSE(heard.samples.empty()) << "nothing was heard";
    const std::int64_t start = 29 * sink->rate;
    const std::int64_t at = best_offset(file, heard.samples, start, start + sink->rate / 10, 4096);
    ASSERT_EQ(at + static_cast<std::int64_t>(heard.samples.size()),
              static_cast<std::int64_t>(file.size()));
    EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(), file.begin() + at));
}

// --play --stereo OUTPUT: a two-channel stream whose frames the sink gets, recorded meanwhile as
// the two-channel take it is; the line says so.
TEST_F(PlayCommand, PlaysAndRecordsAStereoTake) {
    QUORVANE_NEED_SOUND_SERVER(mono);
    std::optional<test::StereoSink> stereo = test::StereoSink::load(*mono);
    ASSERT_TRUE(stereo);
    const test::TestSink& sink = stereo->sink();
    const std::vector<std::string> patch = {"--seed", "8", "--set",
                                            "sample_rate_switch=" + std::to_string(sink.rate),
                                            "--set", "tape_speed_switch=DOUBLE", "--set",
                                            "duration_minutes=1"};
    const std::string rate = std::to_string(sink.rate) + "Hz";
    Outcome out;
    std::vector<std::string> formats;
    const test::Heard heard = test::heard_without_gaps([&] {
        const test::StreamFormatWatch watch;
        MonitorRecording recording(sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> args = {"--play", "--from", "29", "--stereo", "100", "take.wav"};
        args.insert(args.end(), patch.begin(), patch.end());
        out = run_within(60, args);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        formats = watch.formats();
        return test::sounding_frames(recording.stop(), 2);
    });
    ASSERT_EQ(heard.gaps, 0u) << "the stream ran dry in every attempt";
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_NE(out.err.find("playing seed 8 from 29 s of 30 s in stereo 100 %, recording it"),
              std::string::npos)
        << out.err;
    EXPECT_EQ(formats, std::vector<std::string>{"float32le 2ch " + rate});

    SF_INFO info{};
    SNDFILE* const wav = sf_open((folder_ / "take.wav").c_str(), SFM_READ, &info);
    ASSERT_TRUE(wav) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 30 * sink.rate);
    std::vector<float> file(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(wav, file.data(), info.frames);
    sf_close(wav);
    ASSERT_EQ(info.channels, 2);
    ASSERT_GT(heard.at.size(), 0u) << "nothing was heard";
    const std::int64_t start = 29 * sink.rate;
    const std::int64_t at =
        best_offset(test::channel_of(file, 2, 0), test::channel_of(heard.samples, 2, 0), start,
                    start + sink.rate / 10, 4096);
    ASSERT_EQ(2 * at + static_cast<std::int64_t>(heard.samples.size()),
              static_cast<std::int64_t>(file.size()));
    EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(), file.begin() + 2 * at));
}

// Widths as typed, as a render reads them; 0 is the mono take, its line as it always was.
TEST_F(PlayCommand, PlaysTheWidthAsTypedAndSaysIt) {
    QUORVANE_NEED_SOUND_SERVER(mono);
    std::optional<test::StereoSink> stereo = test::StereoSink::load(*mono);
    ASSERT_TRUE(stereo);
    const test::TestSink& sink = stereo->sink();
    const std::string rate = std::to_string(sink.rate) + "Hz";
    const struct {
        const char* width;
        const char* says;
        const char* format;
    } rows[] = {
        {"100%", " of 60 s in stereo 100 %\n", "float32le 2ch "},
        {" 37.5 ", " of 60 s in stereo 37.5 %\n", "float32le 2ch "},
        {"0", " of 60 s\n", "float32le 1ch "},
    };
    for (const auto& row : rows) {
        const test::StreamFormatWatch watch;
        const Outcome played = run_within(30, {"--play", "--from", "59.9", "--stereo", row.width,
                                               "--set", "duration_minutes=1", "--set",
                                               "sample_rate_switch=" + std::to_string(sink.rate)});
        EXPECT_EQ(played.status, 0) << played.err;
        EXPECT_TRUE(played.err.ends_with(row.says)) << row.width << ": " << played.err;
        EXPECT_EQ(watch.formats(), std::vector<std::string>{row.format + rate}) << row.width;
    }
}

TEST_F(PlayCommand, UsageErrorsOfPlaying) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--from", "3", "x.wav"}, "--from needs --play"},
        {{"--play", "--from", "-1"}, "--from needs a time in seconds"},
        {{"--play", "--from", "ten"}, "--from needs a time in seconds"},
        {{"--play", "--from=nan"}, "--from needs a time in seconds"},
        {{"--play=yes"}, "--play takes no value"},
    };
    for (const Case& c : cases) {
        const Outcome out = run(c.args);
        EXPECT_EQ(out.status, 2) << c.message;
        EXPECT_NE(out.err.find(c.message), std::string::npos) << out.err;
    }
    // A start outside the take is a usage error too, found before any sound.
    for (const char* from : {"60", "60.0001", "120"}) {
        const Outcome past = run({"--play", "--from", from, "--set", "duration_minutes=1"});
        EXPECT_EQ(past.status, 2) << from;
        EXPECT_NE(past.err.find("past the end"), std::string::npos) << past.err;
    }
    EXPECT_TRUE(names().empty());
}

// Every start inside the take ends at the take's end, the last moments too (they once hung);
// the sound server's own block of time comes on top, so the bound is only a bound on a hang.
TEST_F(PlayCommand, EveryStartInsideTheTakeEndsAtItsEnd) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    for (const char* from : {"59.8", "59.85", "59.9", "59.95", "59.999", "59.99999"}) {
        const auto started = std::chrono::steady_clock::now();
        const Outcome out = run_within(30, {"--play", "--from", from, "--set", "duration_minutes=1",
                                            "--set", "sample_rate_switch=22050"});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(out.status, 0) << "--from " << from << ": " << out.err;
        std::cout << "--from " << from << " ended after " << took.count() << " s\n";
    }
    EXPECT_TRUE(names().empty());
}

// A take at a rate far below any sound card's, from the command line or from a card (the panel's
// Play takes the same path): played, converted by the sound server for listening only, or
// refused in one line; never the end of the program by a signal.
TEST_F(PlayCommand, LowRateTakePlaysOrIsRefusedInOneLine) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    std::ofstream(folder_ / "low.json") << R"({"sample_rate_switch": "7", "duration_minutes": 1})";
    const std::vector<std::vector<std::string>> cases = {
        {"--set", "sample_rate_switch=1"},
        {"--set", "sample_rate_switch=7"},
        {"--set", "sample_rate_switch=20"},
        {"--set", "sample_rate_switch=7", "low.wav"},  // and the file is made meanwhile
        {"--patch", "low.json"},
    };
    for (std::vector<std::string> args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        for (const char* a : {"--play", "--quiet", "--from", "59.5", "--set", "duration_minutes=1"})
            args.push_back(a);
        const Outcome out = run_within(30, args);
        ASSERT_TRUE(ended_by_itself(out)) << shown << "ended with " << out.status << ": " << out.err;
        if (out.status == 1) {
            EXPECT_NE(out.err.find("cannot play"), std::string::npos) << shown << out.err;
            EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << shown << out.err;
        } else {
            EXPECT_EQ(out.err, "") << shown;
        }
    }
    const std::vector<float> low = read_wav_floats((folder_ / "low.wav").string());
    EXPECT_EQ(low.size(), std::size_t{60 * 7});
}

// A take written by --play OUTPUT is a take like any render's: loaded back, it gives the card
// and the seed it was played with, and renders again to the very same samples.
TEST_F(PlayCommand, PlayedTakeLoadsBackWithItsCardAndSeed) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const std::vector<std::string> patch = {"--set", "duration_minutes=1", "--set",
                                            "sample_rate_switch=22050", "--set", "base_frequency=70"};
    std::vector<std::string> play = {"--play", "--quiet", "--from", "59.5", "--seed", "8"};
    play.insert(play.end(), patch.begin(), patch.end());
    play.push_back("played.wav");
    const Outcome played = run_within(60, play);
    ASSERT_EQ(played.status, 0) << played.err;

    std::vector<std::string> card_of_patch = patch;
    card_of_patch.insert(card_of_patch.end(), {"--save-patch", "-"});
    const Outcome expected = run(card_of_patch);
    const Outcome loaded = run({"--patch", "played.wav", "--save-patch", "-"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, expected.out);

    const Outcome again = run({"--patch", "played.wav", "--quiet", "again.wav"});
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<float> first = read_wav_floats((folder_ / "played.wav").string());
    EXPECT_EQ(first.size(), std::size_t{60 * 22050});
    EXPECT_EQ(read_wav_floats((folder_ / "again.wav").string()), first) << "another seed";
}

// Play-and-record writes the container its output's name chooses: a FLAC take, the very file a
// render of that take writes.
TEST_F(PlayCommand, PlayAndRecordWritesAFlacTakeAsARenderDoes) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const std::vector<std::string> patch = {"--quiet", "--seed", "8", "--set", "duration_minutes=1",
                                            "--set", "sample_rate_switch=22050"};
    std::vector<std::string> play = {"--play", "--from", "59.5"};
    play.insert(play.end(), patch.begin(), patch.end());
    play.push_back("played.flac");
    const Outcome played = run_within(60, play);
    ASSERT_EQ(played.status, 0) << played.err;
    std::vector<std::string> render = patch;
    render.push_back("rendered.flac");
    ASSERT_EQ(run(render).status, 0);

    const std::string file = read_file(folder_ / "played.flac");
    EXPECT_TRUE(file.starts_with("fLaC"));
    EXPECT_EQ(read_flac_take_recipe((folder_ / "played.flac").string()).seed, 8u);
    EXPECT_TRUE(file == read_file(folder_ / "rendered.flac"));
}

// Ctrl-C stops playing. Without OUTPUT that is a stop (130, "playback stopped"); with OUTPUT
// after the file is complete, the take is kept and the run ends as a complete one.
TEST_F(PlayCommand, InterruptStopsPlayingAndKeepsACompleteTake) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const std::vector<std::string> args = {QUORVANE_RENDER, "--play", "--set", "duration_minutes=1",
                                           "--set", "sample_rate_switch=22050"};
    const Outcome stopped =
        testing_support::run_program(args, folder_, "/dev/null", std::chrono::milliseconds(300));
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_NE(stopped.err.find("playback stopped"), std::string::npos) << stopped.err;

    // The interrupt is sent once the take is in place: the file is recorded as the take plays,
    // from its start (the part before --from unheard), and complete once its end has been sent to
    // the speakers, while they still play it out.
    std::vector<std::string> with_file = args;
    with_file.insert(with_file.end(), {"--from", "57", "kept.wav"});
    const std::filesystem::path err = folder_ / ".stderr";
    const pid_t pid = start(with_file, err);
    ASSERT_NE(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (!std::filesystem::exists(folder_ / "kept.wav") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string said = testing_support::read_file(err);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("interrupted after the take was complete; it is kept"), std::string::npos)
        << said;
    EXPECT_EQ(read_wav_floats((folder_ / "kept.wav").string()).size(), std::size_t{60 * 22050});
}

// --play plays the take's ends as a render writes them: a fade-out ends the sound in silence; the
// take without one ends at its full level.
TEST_F(PlayCommand, PlayedFadeOutEndsInSilence) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const auto last_level = [&](const std::vector<std::string>& ends) {
        const test::Heard heard = test::heard_without_gaps([&] {
            MonitorRecording recording(*sink);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<std::string> args = {"--play", "--quiet", "--from", "57", "--seed", "4",
                                             "--set", "duration_minutes=1", "--set",
                                             "sample_rate_switch=" + std::to_string(sink->rate)};
            args.insert(args.end(), ends.begin(), ends.end());
            const Outcome out = run_within(60, args);
            EXPECT_EQ(out.status, 0) << out.err;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return test::sounding(recording.stop());
        });
        // The largest magnitude over the sound's last 20 ms against its whole.
        const std::size_t tail = static_cast<std::size_t>(sink->rate / 50);
        if (heard.samples.size() < 10 * tail) return -1.0f;
        float last = 0, all = 0;
        for (std::size_t i = 0; i < heard.samples.size(); ++i) {
            all = std::max(all, std::fabs(heard.samples[i]));
            if (i + tail >= heard.samples.size()) last = std::max(last, std::fabs(heard.samples[i]));
        }
        return last / all;
    };
    const float faded = last_level({"--fade-out", "3"});
    const float plain = last_level({});
    EXPECT_GE(faded, 0.0f) << "nothing was heard";
    EXPECT_LT(faded, 0.01f);
    EXPECT_GT(plain, 0.3f);
}

// Play-and-record is one take flow: a loaded take's ends go into what is heard and into the
// recording's recipe, as a render of that take would record them.
TEST_F(PlayCommand, PlayingALoadedTakeRecordsItsEnds) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const Outcome made = run({"--quiet", "--seed", "6", "--set", "duration_minutes=1", "--set",
                              "sample_rate_switch=22050", "--fade-in", "1.5", "--loop", "2",
                              "take.wav"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome played =
        run_within(60, {"--play", "--quiet", "--from", "59.5", "--patch", "take.wav", "out.wav"});
    ASSERT_EQ(played.status, 0) << played.err;
    const TakeRecipe recipe = read_take_recipe((folder_ / "out.wav").string());
    EXPECT_EQ(recipe.seed, 6u);
    EXPECT_EQ(recipe.ends, (TakeEnds{1.5, 0, 2}));
    EXPECT_EQ(read_wav_floats((folder_ / "out.wav").string()),
              read_wav_floats((folder_ / "take.wav").string()));
}

// The sound server lost while --play OUTPUT plays stops the recording with the sound, at once,
// and leaves no file: a failing sink ends the whole flow, as an interrupt does.
TEST_F(PlayCommand, LostSoundServerEndsPlayAndRecordAtOnceWithoutAFile) {
    QUORVANE_NEED_SOUND_SERVER(sink);
    const auto server = test::SoundServerControl::of_environment(QUORVANE_TEST_SOUND_SERVER);
    ASSERT_TRUE(server);
    const std::filesystem::path err = folder_ / ".stderr";
    const pid_t pid = start({QUORVANE_RENDER, "--play", "--seed", "3", "--set", "duration_minutes=1",
                             "--set", "sample_rate_switch=22050", "out.wav"},
                            err);
    ASSERT_NE(pid, 0);
    {
        MonitorRecording recording(*sink);  // until the take is heard
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (recording.sounding_so_far() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto lost = std::chrono::steady_clock::now();
    ASSERT_TRUE(server->take_away(SIGKILL));
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
    ASSERT_TRUE(server->bring_back());
    const std::string said = read_file(err);
    std::filesystem::remove(err);
    std::cout << "ended " << took << " s after the server was lost\n";
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("quorvane-render: playing failed: the sound server went away"),
              std::string::npos)
        << said;
    EXPECT_TRUE(std::filesystem::is_empty(folder_)) << "the recording was left behind";
    EXPECT_LT(took, 10.0) << "the render went on without the sound";
}

// The test command runs this one again with no sound server at all.
TEST_F(PlayCommand, PlayCommandWithoutOutputFailsAtOnceAndWritesNothing) {
    if (std::getenv("QUORVANE_EXPECT_NO_AUDIO_OUTPUT") == nullptr)
        GTEST_SKIP() << "runs as its own test with no sound server (audition_without_output)";
    const Outcome out = run({"--play", "--seed", "3", "take.wav"});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.err.find("cannot play: No audio output device"), std::string::npos) << out.err;
    EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace quorvane
