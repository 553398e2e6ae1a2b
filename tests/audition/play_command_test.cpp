#include "sound_server.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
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
};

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
