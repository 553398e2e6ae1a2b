// quorvane-play as a program of its own, and quorvane-render --play as it hands over to it: each
// speaks under the name the user ran, and --from is told in the times the user gave. The line
// that names where playing starts needs the test sound server; the rest is said before any sound.

#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quorvane::testing_support::ProgramOutcome;
using quorvane::testing_support::run_program;

class PlayProgram : public quorvane::testing_support::ScratchFolder {
protected:
    ProgramOutcome run(const std::string& program, std::vector<std::string> args) const {
        args.insert(args.begin(), program);
        return run_program(std::move(args), folder_);
    }
};

TEST_F(PlayProgram, RunDirectlyItNamesItselfAndHandedOverItNamesTheProgramTheUserRan) {
    const ProgramOutcome version = run(QUORVANE_PLAY, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quorvane-play " QUORVANE_VERSION "\n");
    const ProgramOutcome help = run(QUORVANE_PLAY, {"--help"});
    EXPECT_TRUE(help.out.starts_with("Usage: quorvane-play [OPTION]... [OUTPUT]\n")) << help.out;

    struct Case {
        std::string program;
        std::string name;  // what its messages begin with
    };
    for (const Case& c :
         {Case{QUORVANE_PLAY, "quorvane-play"}, Case{QUORVANE_RENDER, "quorvane-render"}}) {
        const ProgramOutcome usage = run(c.program, {"--play", "--bogus"});
        EXPECT_EQ(usage.status, 2) << c.name;
        EXPECT_EQ(usage.err, c.name + ": unknown option '--bogus'\nTry '" + c.name + " --help'.\n");
        // Said by quorvane-play, after quorvane-render handed --play over.
        const ProgramOutcome late =
            run(c.program, {"--play", "--from", "99", "--set", "duration_minutes=1"});
        EXPECT_EQ(late.status, 2) << c.name;
        EXPECT_TRUE(late.err.starts_with(c.name + ": --from 99 lies past")) << late.err;
        EXPECT_TRUE(late.err.ends_with("Try '" + c.name + " --help'.\n")) << late.err;
    }
}

// A start at or past the end is refused in the times as typed, not in six decimals; the end
// itself is named as the end.
TEST_F(PlayProgram, FromOutsideTheTakeIsToldInTheTimesGiven) {
    const std::pair<std::string, std::string> rows[] = {
        {"60", "--from 60 is the end of the 60 s take: a start must lie before it, not at or past "
               "the end"},
        {"60.0001", "--from 60.0001 lies past the end of the 60 s take"},
        {"1e308", "--from 1e+308 lies past the end of the 60 s take"},
        {"120", "--from 120 lies past the end of the 60 s take"},
    };
    for (const auto& [from, says] : rows) {
        const ProgramOutcome o =
            run(QUORVANE_RENDER, {"--play", "--from", from, "--set", "duration_minutes=1"});
        EXPECT_EQ(o.status, 2) << from;
        EXPECT_EQ(o.err, "quorvane-render: " + says + "\nTry 'quorvane-render --help'.\n");
    }
    // Half the tape speed: a 120 s take, whose end is 120.
    const ProgramOutcome half = run(QUORVANE_RENDER, {"--play", "--from", "120", "--set",
                                                      "duration_minutes=1", "--set",
                                                      "tape_speed_switch=HALF"});
    EXPECT_TRUE(half.err.starts_with("quorvane-render: --from 120 is the end of the 120 s take"))
        << half.err;
}

TEST_F(PlayProgram, PlayingSaysWhereItStartsInTheTimesGiven) {
    const char* sink = std::getenv("QUORVANE_TEST_SINK");
    if (sink == nullptr || *sink == '\0')
        GTEST_SKIP() << "no test sound server: scripts/test starts one (PulseAudio, a null sink)";
    const ProgramOutcome o = run(QUORVANE_RENDER, {"--play", "--from", "59.99999", "--seed", "4",
                                                   "--set", "duration_minutes=1", "--set",
                                                   "sample_rate_switch=22050"});
    if (o.err.find("cannot play") != std::string::npos) GTEST_SKIP() << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "quorvane-render: playing seed 4 from 59.99999 s of 60 s\n");
}

}  // namespace
