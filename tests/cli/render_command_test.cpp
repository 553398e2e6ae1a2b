/*
 * Runs the built quorvane-render from its command line and checks the exit status, what it writes
 * and the files it leaves. Failed loads, saves and renders are expected to exit with 1, usage
 * errors with 2, and a stop signal with 128 plus its number. The fixture starts the program in the
 * test's scratch folder and reads that folder back; tests that need a progress bar use a
 * pseudo-terminal instead. Runs within one test share the folder, so their order matters: an early
 * run makes the card or take that a later one loads, and a folder listing shows what the runs so
 * far have left behind.
 */
#include "support/program_command.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/terminal_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using quorvane::testing_support::read_file;

using Outcome = quorvane::testing_support::ProgramOutcome;

// Runs the built quorvane-render with `args` in its own empty working folder.
class RenderCommand : public quorvane::testing_support::ScratchFolder {
protected:
    // With interrupt_after set, sends `signal` (Ctrl-C's by default) once that time has passed.
    // Standard input comes from `input`.
    Outcome run(std::vector<std::string> args,
                std::optional<std::chrono::milliseconds> interrupt_after = std::nullopt,
                int signal = SIGINT, const fs::path& input = "/dev/null") const {
        // The program runs inside `folder_`, so the bare names in the tests' arguments are files
        // of that folder. With the default input, a run that reads standard input meets its end at
        // once instead of waiting on the terminal of whoever runs the tests.
        return quorvane::testing_support::run_built(QUORVANE_RENDER, std::move(args), folder_,
                                                    input, interrupt_after, signal);
    }

    // A minute at 1000 Hz with seed 5, quietly, with `more` options and the output; it must work.
    void render_short_take(std::vector<std::string> more) const {
        // With the seed and patch fixed, two takes made here differ only by what `more` adds,
        // which is what lets tests compare their samples. `more` goes last and has to hold the
        // output's name, as nothing here supplies one.
        std::vector<std::string> args = {"--set", "duration_minutes=1", "--set",
                                         "sample_rate_switch=1000", "--seed", "5", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run(args);
        // EXPECT rather than ASSERT: a failure is recorded but the calling test carries on, so a
        // later step that reads the take fails as well.
        EXPECT_EQ(o.status, 0) << o.err;
    }
    // A WAV file of the folder from its data chunk on: its samples, whatever its header says.
    std::string data_chunk(const std::string& name) const {
        // A plain search for the four letters, not a walk through the chunks, so the first "data"
        // in the file counts and nothing ahead of the samples may hold that text. The result
        // starts with the chunk's id and size, so takes of different lengths never compare equal.
        // With no match, substr throws std::out_of_range and the test fails.
        const std::string wav = read_file(folder_ / name);
        return wav.substr(wav.find("data"));
    }

    // A WAV take's recipe chunk, from its id to the samples.
    std::string recipe_of(const std::string& name) const {
        // The piece runs from the recipe's id up to the first "data" in the file, so it includes
        // whatever chunks lie between the two. A file without a recipe gives an empty string
        // rather than a failure.
        const std::string wav = read_file(folder_ / name);
        const std::size_t at = wav.find("qrcp");
        return at == std::string::npos ? std::string() : wav.substr(at, wav.find("data") - at);
    }

    // What the folder holds besides the captured output.
    std::vector<std::string> files() const {
        // Folders and named pipes are listed like files, but nothing inside a subfolder is. The
        // two names left out hold the output captured from the last run and would otherwise turn
        // up in every listing.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) {
            const std::string name = e.path().filename().string();
            if (name != ".stdout" && name != ".stderr") names.push_back(name);
        }
        // A directory is walked in no particular order. Sorting lets a test compare the listing
        // with a fixed list written in byte order, such as pipe.wav, taken, taken.wav.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenderCommand, HelpExitsZero) {
    // Help that was asked for goes to standard output, where it can be piped on, and standard
    // error stays empty. Help after a mistake is only a one-line pointer on standard error, as the
    // usage error test checks.
    const Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Usage: quorvane-render"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

// Each message is matched by its beginning, so a row may leave out the end of a long one. All runs
// share one folder, and the listing after the loop shows that no row, with its output named x or
// its card c.json, left a file.
TEST_F(RenderCommand, UsageErrorsExitTwoWithOneLineAndAPointerToTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The time rows rest on a default take of 120 s. A fade-in of 121 s is too long by itself; 60
    // + 60.5 = 120.5 s and 30 + 91 = 121 s are too long only as sums. With duration_minutes=1 the
    // limit drops to 60 s, so a loop of 60.5 s fails. The seed 18446744073709551616 is 2 to the
    // power 64, one more than 64 unsigned bits hold. In the last row, 9000 takes of the first part
    // and 2000 of the second make 11000.
    const std::vector<Case> cases = {
        {{}, "give an OUTPUT file, --save-patch FILE or both"},
        {{"--frobnicate", "x"}, "unknown option '--frobnicate'"},
        {{"--set"}, "--set needs a value"},
        {{"--set", "base_frequency", "x"}, "--set needs KEY=VALUE"},
        {{"--set", "volume=3", "x"}, "--set: unknown patch key 'volume'"},
        {{"--set", "base_frequency=abc", "x"}, "--set base_frequency: expected a number, got text"},
        {{"--set", "layer_amp=null", "x"}, "--set layer_amp: expected a number, got null"},
        {{"--seed", "-1", "x"}, "--seed needs a whole number"},
        {{"--seed", "18446744073709551616", "x"}, "--seed needs a whole number"},
        {{"--seed=1.5", "x"}, "--seed needs a whole number"},
        {{"--quiet=yes", "x"}, "--quiet takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"a", "b"}, "only one OUTPUT may be given"},
        {{"--preset"}, "--preset needs a value"},
        {{"--preset", "crushed", "--patch", "a.patchcard.json", "x"},
         "give --patch or --preset, not both"},
        {{"--list-presets=all"}, "--list-presets takes no value"},
        {{"   "}, "Even drones need names..."},
        {{"--fade-in", "-1", "x"}, "the fade-in needs a time in seconds, 0 or more, not '-1'"},
        {{"--fade-out=nan", "x"}, "the fade-out needs a time in seconds, 0 or more, not 'nan'"},
        {{"--loop", "inf", "x"}, "the loop needs a time in seconds, 0 or more, not 'inf'"},
        {{"--loop", "4s", "x"}, "the loop needs a time in seconds, 0 or more, not '4s'"},
        {{"--loop"}, "--loop needs a value"},
        {{"--fade-in", "121", "x"}, "the fade-in (121 s) is longer than the take (120 s)"},
        {{"--set", "duration_minutes=1", "--loop", "60.5", "x"},
         "the loop (60.5 s) is longer than the take (60 s)"},
        {{"--fade-in", "60", "--fade-out", "60.5", "x"},
         "the fade-in, fade-out and loop together (120.5 s) are longer than the take (120 s)"},
        {{"--fade-out", "30", "--loop", "91", "x"},
         "the fade-in, fade-out and loop together (121 s) are longer than the take (120 s)"},
        {{"--fade-in", "2", "--save-patch", "c.json"},
         "--fade-in, --fade-out and --loop shape a take: give an OUTPUT or --play"},
        {{"--stereo", "101", "x"},
         "the stereo width needs a number from 0 to 100 (per cent), not '101'"},
        {{"--stereo=-5", "x"},
         "the stereo width needs a number from 0 to 100 (per cent), not '-5'"},
        {{"--stereo", "wide", "x"},
         "the stereo width needs a number from 0 to 100 (per cent), not 'wide'"},
        {{"--stereo", "nan", "--play"},
         "the stereo width needs a number from 0 to 100 (per cent), not 'nan'"},
        {{"x", "--stereo"}, "--stereo needs a value"},
        {{"--stereo", "50", "--save-patch", "c.json"},
         "--stereo shapes a take: give an OUTPUT or --play"},
        {{"--chain", "0", "x"}, "--chain needs a whole number of takes from 1 to 10000, not '0'"},
        {{"--chain", "2.5", "x"}, "--chain needs a whole number of takes from 1 to 10000"},
        {{"--chain", "10001", "x"}, "--chain needs a whole number of takes from 1 to 10000"},
        {{"--join", "0", "x"}, "the join needs a time in seconds above 0, not '0'"},
        {{"--join=-3", "x"}, "the join needs a time in seconds above 0, not '-3'"},
        {{"x", "--then"}, "--then needs a value"},
        {{"--then", "", "x"}, "--then needs a card, a take or a preset's name"},
        {{"--chain", "3", "--save-patch", "c.json"},
         "--chain, --then and --join make a piece: give an OUTPUT or --play"},
        {{"--then", "no-such-preset", "x"}, "--then no-such-preset: "},
        {{"--chain", "9000", "--then", "crushed", "--chain", "2000", "x"},
         "a piece holds at most 10000 takes, not 11000"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.says;
        EXPECT_TRUE(o.err.starts_with("quorvane-render: " + c.says)) << o.err;
        EXPECT_TRUE(o.err.ends_with("\nTry 'quorvane-render --help'.\n")) << o.err;
        // Two line ends mean one line of message and one pointer to the help. A message that broke
        // over two lines would still pass the two checks above, and only this count would catch
        // it.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A loaded take's ends that no longer fit the patch as --set changes it: the card loaded, so it is
// a usage error that names the end, the take's length and the options that change it.
TEST_F(RenderCommand, LoadedEndsThatNoLongerFitSayWhichAndHow) {
    // A loop of 70 s fits the default take of 120 s, so this first run works and the take records
    // the loop. Only when the next run shortens the patch to one minute does the loop become too
    // long.
    const Outcome made = run({"--quiet", "--seed", "2", "--set", "sample_rate_switch=8000",
                              "--loop", "70", "take.wav"});
    ASSERT_EQ(made.status, 0) << made.err;
    // No --loop is given here: the 70 s come from the take's recipe. The status is 2, not the 1 of
    // a failed load, because the take itself loaded and it is the command line that made its ends
    // too long.
    const Outcome o = run({"--patch", "take.wav", "--set", "duration_minutes=1", "out.wav"});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_TRUE(o.err.starts_with("quorvane-render: the loaded take's ends do not fit: the loop "
                                  "(70 s) is longer than the take (60 s); give --fade-in, "
                                  "--fade-out or --loop (0 removes one) to change them\n"))
        << o.err;
    // The same command with the way out that the message names: a loop of 0 removes the loaded
    // one, and the render then goes through.
    EXPECT_EQ(run({"--patch", "take.wav", "--set", "duration_minutes=1", "--loop", "0", "--quiet",
                   "out.wav"})
                  .status,
              0);
}

TEST_F(RenderCommand, SavePatchAloneWritesTheCardAndRendersNothing) {
    const Outcome o = run({"--save-patch", "default.patchcard.json"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // The whole card is compared byte for byte, so a change to a default value, to the order of
    // the keys or to the layout has to be made in the data file too.
    EXPECT_EQ(read_file(folder_ / "default.patchcard.json"),
              read_file(TEST_DATA_DIR "/default.patchcard.json"));
    EXPECT_EQ(files(), std::vector<std::string>{"default.patchcard.json"});
}

// The card goes through load and save with nothing changed on the way, so what differs between the
// two data files is what loading tidies. This also covers the --save-patch=FILE spelling; other
// tests give the file as a separate argument.
TEST_F(RenderCommand, PatchThenSaveGivesWhatThePanelWouldSave) {
    const Outcome o =
        run({"--patch", TEST_DATA_DIR "/hand_edited.patchcard.json", "--save-patch=out.json"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(folder_ / "out.json"),
              read_file(TEST_DATA_DIR "/hand_edited.expected.patchcard.json"));
}

// Every --set applies after the card, wherever it stands on the line.
TEST_F(RenderCommand, SetComesAfterTheCardAndIsNormalisedByItsControl) {
    // base_frequency=99 stands before --patch and still wins over the card. Among the --set
    // options themselves the order on the line does count: dropouts is given as 2.5 and later as
    // 3, and 3 is what the card gets. num_layers=1e9 is brought down to the knob's top, 5.
    const Outcome o = run({"--set",        "base_frequency=99",
                           "--patch",      TEST_DATA_DIR "/hand_edited.patchcard.json",
                           "--set",        "num_layers=1e9",
                           "--set",        "bit_depth=4",
                           "--set",        "dropouts=2.5",
                           "--set",        "sample_rate_switch=48000",
                           "--set",        "osc_rate_switch=LOW",
                           "--set",        "fm_rate_switch=\"HIGH\"",
                           "--set",        "harmonics_switch=16.0",
                           "--set",        "tape_speed_switch= HALF",
                           "--set",        "dropouts=3",
                           "--save-patch", "c.json"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string card = read_file(folder_ / "c.json");
    // The quotes in these lines matter. Plain knobs are saved as numbers, while switches and the
    // bit depth's labels are saved as text, so bit_depth=4 becomes "4". Quotes typed around HIGH
    // are taken off, but the space before HALF stays and 16.0 is not shortened to 16. The comma at
    // the end of each line keeps 99 from matching 990.
    for (const std::string line :
         {"\"base_frequency\": 99,", "\"num_layers\": 5,", "\"bit_depth\": \"4\",",
          "\"dropouts\": 3,", "\"sample_rate_switch\": \"48000\",", "\"osc_rate_switch\": \"LOW\",",
          "\"fm_rate_switch\": \"HIGH\",", "\"harmonics_switch\": \"16.0\",",
          "\"tape_speed_switch\": \" HALF\","}) {
        EXPECT_NE(card.find(line), std::string::npos) << line << "\n" << card;
    }
}

TEST_F(RenderCommand, FailedLoadExitsOneAndWritesNothing) {
    // This is well-formed JSON whose value has the wrong type, so the failure comes from checking
    // the key and not from parsing. The message can therefore name base_frequency.
    std::ofstream(folder_ / "bad.json") << R"({"base_frequency": "loud"})";
    struct Case {
        std::string card;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"missing.json",
         "quorvane-render: Could not load patch card. cannot open \"missing.json\": No such file"},
        {"bad.json", "quorvane-render: Could not load patch card. \"bad.json\": base_frequency: "
                     "expected a number, got text"},
    };
    for (const Case& c : cases) {
        // Both a card and a take are asked for, and a failed load must stop both. The listing
        // after the loop holds only bad.json, which the test itself wrote.
        const Outcome o = run({"--patch", c.card, "--save-patch", "out.json", "out.wav"});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.err.starts_with(c.says)) << o.err;
        EXPECT_EQ(o.err.find("Usage:"), std::string::npos);
    }
    EXPECT_EQ(files(), std::vector<std::string>{"bad.json"});
}

TEST_F(RenderCommand, FailedSaveExitsOneAndLeavesTheOldCard) {
    // A folder standing at the card's name cannot be replaced by a file whatever the permissions
    // are, so this save fails for any user who runs the tests.
    fs::create_directory(folder_ / "taken.json");
    Outcome o = run({"--save-patch", "taken.json"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(
        o.err.starts_with("quorvane-render: Could not save patch card. Could not write \"taken.json\""))
        << o.err;

    // This run names a take as well. That the folder afterwards holds only taken.json shows that a
    // card which cannot be saved keeps the render from leaving a file.
    o = run({"--save-patch", "no/such/folder/c.json", "out.wav"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("No such file or directory"), std::string::npos) << o.err;
    EXPECT_EQ(files(), std::vector<std::string>{"taken.json"});
}

// A render short enough for a test: one minute at 1000 samples per second.
TEST_F(RenderCommand, RendersToTheNamedFileAndSavesTheCardAfterwards) {
    // The output is given as " short " and arrives as short.wav: the spaces around a name are
    // dropped and the extension is added. The name of the card is used as it stands.
    const Outcome o =
        run({"--set", "duration_minutes=1", "--set", "sample_rate_switch=1000", "--seed", "7",
             "--quiet", "--save-patch", "short.patchcard.json", " short "});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(files(), (std::vector<std::string>{"short.patchcard.json", "short.wav"}));
    // One minute at 1000 Hz is 60000 samples, which take about 240000 bytes as 32-bit floats. The
    // bound is far below that and only shows that samples were written, not just a header.
    EXPECT_GT(fs::file_size(folder_ / "short.wav"), 60000u);
}

// The card could have been written, since its own folder exists, yet it is missing afterwards. The
// card is saved only once the render has worked, so a failed render leaves neither file. The
// message names the path with .wav added, as it would have been opened.
TEST_F(RenderCommand, FailedRenderLeavesNoFileAndNoCard) {
    const Outcome o = run({"--set", "duration_minutes=1", "--set", "sample_rate_switch=1000",
                           "--quiet", "--save-patch", "c.json", "no/such/folder/drone"});
    EXPECT_NE(o.err.find("no/such/folder/drone.wav"), std::string::npos) << o.err;
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.starts_with("quorvane-render: ")) << o.err;
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// The bar keeps quiet for a moment (set short or long here, as QUORVANE_PROGRESS_DELAY_MS allows,
// so that no render has to outlast the half second) and then shows the fraction and time left.
TEST_F(RenderCommand, ProgressBarOnATerminal) {
    const std::vector<std::string> args = {QUORVANE_RENDER, "--set", "duration_minutes=1", "--set",
                                           "sample_rate_switch=22050", "short.wav"};
    // A delay of 0 makes the bar show from the start, so even a quick render has to draw it, reach
    // 100% and then print its report.
    quorvane::testing_support::TerminalRun at_once(args, folder_, {"QUORVANE_PROGRESS_DELAY_MS=0"});
    ASSERT_TRUE(at_once.started());
    const quorvane::testing_support::TerminalOutcome shown = at_once.finish();
    ASSERT_EQ(shown.status, 0) << shown.shown;
    EXPECT_NE(shown.shown.find("rendering ["), std::string::npos) << shown.shown;
    EXPECT_NE(shown.shown.find("] 100% ETA 00:00"), std::string::npos) << shown.shown;
    EXPECT_NE(shown.shown.find("short.wav: 1:00, 22050 Hz"), std::string::npos) << shown.shown;

    // 3600000 ms is an hour, which no render here comes near, so the bar must never appear. The
    // last check asks for the report at the very start of what was shown, which also rules out
    // blank lines or control sequences sent ahead of it.
    quorvane::testing_support::TerminalRun later(args, folder_,
                                                 {"QUORVANE_PROGRESS_DELAY_MS=3600000"});
    const quorvane::testing_support::TerminalOutcome quiet = later.finish();
    ASSERT_EQ(quiet.status, 0) << quiet.shown;
    EXPECT_EQ(quiet.shown.find("rendering"), std::string::npos) << quiet.shown;
    EXPECT_TRUE(quiet.shown.starts_with("short.wav: 1:00, 22050 Hz")) << quiet.shown;
}

// Each stop signal, sent once the render shows its first progress, ends it with 128 + the signal.
TEST_F(RenderCommand, InterruptedRenderStopsAndLeavesNothing) {
    // A shell reports a program ended by a signal as 128 plus the signal's number, and the program
    // gives the same figures: SIGINT is 2, so 130; SIGTERM is 15, so 143; SIGHUP is 1, so 129.
    const std::pair<int, int> rows[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& [signal, status] : rows) {
        // Twenty minutes at 96000 Hz are 115200000 samples, enough work for the signal to arrive
        // while the render still runs. The delay of 0 makes the bar appear at once, which the wait
        // below depends on.
        quorvane::testing_support::TerminalRun render(
            {QUORVANE_RENDER, "--set", "duration_minutes=20", "--set", "sample_rate_switch=96000",
             "--save-patch", "c.json", "long.wav"},
            folder_, {"QUORVANE_PROGRESS_DELAY_MS=0"});
        // Waiting for the bar instead of a fixed time makes sure that the render has begun,
        // however slow the machine is. A signal sent too early would test the program's start and
        // not the render.
        ASSERT_TRUE(render.wait_for("rendering [")) << render.shown();
        render.send(signal);
        const quorvane::testing_support::TerminalOutcome o = render.finish();
        EXPECT_EQ(o.status, status) << strsignal(signal);
        // The message must begin on a line of its own, below the unfinished bar, and be the last
        // thing shown. The \r is not the program's: a terminal turns each line end it is sent into
        // \r\n.
        EXPECT_TRUE(o.shown.ends_with("\nquorvane-render: render cancelled\r\n")) << o.shown;
        EXPECT_EQ(o.shown.find("100%"), std::string::npos) << o.shown;
        // The listing is empty after each signal: the partly written take is gone, and the card,
        // which waits for the render to work, was never made. Each row therefore starts with a
        // clean folder.
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

TEST_F(RenderCommand, AnInterruptedCardLoadStopsAtOnce) {
    if (quorvane::testing_support::programs_emulated)
        GTEST_SKIP() << "under an emulator the moment the program catches the signal is not seen";
    // A named pipe with no writer keeps the open waiting; one held open but silent, the read.
    const fs::path pipe = folder_ / "card.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const bool writer : {false, true}) {
        // On Linux, opening a named pipe for both reading and writing does not wait for another
        // side, so the test does not block here. While `held` is open the pipe has a writer that
        // sends nothing, so the program's read waits instead of meeting the end of the file. With
        // -1 nobody holds the pipe, and the program is still waiting in its open.
        const int held = writer ? ::open(pipe.c_str(), O_RDWR | O_NONBLOCK) : -1;
        const Outcome o = run({"--patch", "card.json", "out.wav"}, std::chrono::milliseconds(200),
                              SIGTERM);
        // The pipe is closed only after the run has ended. Closing it sooner would give the
        // program an end of file, and the load would fail by itself instead of being stopped.
        if (held >= 0) ::close(held);
        EXPECT_EQ(o.status, 143) << "writer: " << writer;
        EXPECT_EQ(o.err, "quorvane-render: load cancelled\n");
        EXPECT_EQ(files(), std::vector<std::string>{"card.json"});
    }
}

TEST_F(RenderCommand, TargetsThatCannotBeWrittenFailBeforeTheRender) {
    fs::create_directory(folder_ / "taken");
    fs::create_directory(folder_ / "taken.wav");
    // Opening a named pipe for writing normally waits until somebody reads it, so the program has
    // to recognise the pipe beforehand or the run would hang.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.wav").c_str(), 0600), 0);
    // 260 letters and the extension make 265 bytes, more than the 255 that usual Linux file
    // systems allow in one name.
    const std::string long_name = std::string(260, 'n') + ".json";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // A target that cannot be written is a failure with status 1. Giving the card and the take the
    // same file is a mistake on the command line, so it has status 2. The last row shows that the
    // resulting paths are compared and not the words typed: ./same.wav and same, which gains .wav,
    // are one file.
    const std::vector<Case> cases = {
        {{"--save-patch", "taken", "out.wav"}, 1, "taken\": it is a folder"},
        {{"--save-patch", long_name, "out.wav"}, 1, "File name too long"},
        {{"taken.wav"}, 1, "taken.wav\": it is a folder"},
        {{"pipe.wav"}, 1, "pipe.wav\": it is a named pipe"},
        {{"--save-patch", "same.wav", "same.wav"}, 2, "the patch card and the render cannot"},
        {{"--save-patch", "./same.wav", "same"}, 2, "the patch card and the render cannot"},
    };
    // Refused before the render: no progress shown (it would show at once here) and no report.
    for (Case c : cases) {
        // `c` is a copy, so the table stays as written. The options go in front because the
        // output's name has to stay last in these rows.
        c.args.insert(c.args.begin(), {QUORVANE_RENDER, "--set", "duration_minutes=1", "--set",
                                       "sample_rate_switch=1000"});
        quorvane::testing_support::TerminalRun run(c.args, folder_, {"QUORVANE_PROGRESS_DELAY_MS=0"});
        const quorvane::testing_support::TerminalOutcome o = run.finish();
        EXPECT_EQ(o.status, c.status) << c.says;
        EXPECT_NE(o.shown.find(c.says), std::string::npos) << o.shown;
        EXPECT_EQ(o.shown.find("rendering"), std::string::npos) << o.shown;
        EXPECT_EQ(o.shown.find("LUFS"), std::string::npos) << o.shown;
        EXPECT_EQ(files(), (std::vector<std::string>{"pipe.wav", "taken", "taken.wav"}));
    }
    // The listing compares only names, so it would not notice a regular file put in the pipe's
    // place. This check does.
    EXPECT_TRUE(fs::is_fifo(folder_ / "pipe.wav"));
}

TEST_F(RenderCommand, VersionAndTheReportOfATake) {
    Outcome o = run({"--version"});
    EXPECT_EQ(o.status, 0);
    // QUORVANE_VERSION is a string literal that the compiler joins with its neighbours. The
    // version goes to standard output, while the report of a take, checked next, goes to standard
    // error.
    EXPECT_EQ(o.out, "quorvane-render " QUORVANE_VERSION "\n");
    EXPECT_EQ(o.err, "");

    o = run({"--set", "duration_minutes=1", "--set", "sample_rate_switch=22050", "--seed", "7",
             "take"});
    ASSERT_EQ(o.status, 0) << o.err;
    // The "-" at the end is the sign of the loudness figure that follows. The figure itself is
    // left open, but it has to be below zero, and so does the peak.
    EXPECT_TRUE(o.err.starts_with("take.wav: 1:00, 22050 Hz, 32-bit float, seed 7, -")) << o.err;
    EXPECT_TRUE(o.err.find(" LUFS, peak -") != std::string::npos && o.err.ends_with(" dBFS\n"))
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

// What the controls make of --set values they clamp, round or do not offer: taken as the panel
// would take them, each with one line of warning unless --quiet.
TEST_F(RenderCommand, SetValuesTheControlsTakeOtherwiseAreWarnedAbout) {
    struct Case {
        std::string set;
        std::string card_line;
        std::string warning;  // empty: none
    };
    // Knobs with a range bring a value inside it: 99999 becomes 20000, 0 layers become 1, and 2.5
    // dropouts become 2, not 3. Switches and the bit depth keep a value they do not offer and only
    // warn. The saved form tells the cases apart: the label 12 is saved as the text "12", but 7,
    // which is no label, stays a number.
    const std::vector<Case> cases = {
        {"base_frequency=99999", "\"base_frequency\": 20000,",
         "--set base_frequency=99999: the knob takes whole numbers from 20 to 20000; taken as "
         "20000"},
        {"dropouts=2.5", "\"dropouts\": 2,",
         "--set dropouts=2.5: the knob takes whole numbers from 0 to 10; taken as 2"},
        {"num_layers=0", "\"num_layers\": 1,",
         "--set num_layers=0: the knob takes whole numbers from 1 to 5; taken as 1"},
        {"sample_rate_switch=12345", "\"sample_rate_switch\": \"12345\",",
         "--set sample_rate_switch=12345: not one of the switch's options (22050, 44100, 48000, "
         "96000); taken as it is"},
        {"bit_depth=7", "\"bit_depth\": 7,",
         "--set bit_depth=7: not one of the knob's labels (36, 24, 16, 14, 12, 10, 8, 6, 5, 4); "
         "taken as it is"},
        {"base_frequency=440", "\"base_frequency\": 440,", ""},
        {"bit_depth=12", "\"bit_depth\": \"12\",", ""},
        {"harmonics_switch=HIGH", "\"harmonics_switch\": \"HIGH\",", ""},
    };
    for (const Case& c : cases) {
        // Each value is run with and without --quiet. The card is checked both times, since
        // --quiet may remove the warning but must not change what is taken.
        for (const bool quiet : {false, true}) {
            std::vector<std::string> args = {"--set", c.set, "--save-patch", "c.json"};
            if (quiet) args.push_back("--quiet");
            const Outcome o = run(args);
            EXPECT_EQ(o.status, 0) << c.set;
            EXPECT_EQ(o.err, quiet || c.warning.empty()
                                 ? ""
                                 : "quorvane-render: warning: " + c.warning + "\n");
            EXPECT_NE(read_file(folder_ / "c.json").find(c.card_line), std::string::npos) << c.set;
        }
    }
}

// A take loaded with --patch (a file or standard input) gives its patch and its seed: the same
// samples again. An explicit --seed wins over the take's.
TEST_F(RenderCommand, TakesLoadAsPatchAndSeed) {
    // There is no --seed here, so the first take gets the seed the program gives it. Loading the
    // take can repeat its samples only if that seed was recorded in it.
    const std::vector<std::string> short_take = {"--set", "duration_minutes=1", "--set",
                                                 "sample_rate_switch=1000", "--set", "osc_amount=9",
                                                 "--quiet"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = short_take;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    ASSERT_EQ(run(with({"first.wav"})).status, 0);
    const auto samples = [&](const std::string& name) {
        const std::string wav = read_file(folder_ / name);
        return wav.substr(wav.find("data"));
    };

    // The same patch with seed 1, rendered afresh: what --seed 1 after the take must give.
    ASSERT_EQ(run(with({"--seed", "1", "seed1.wav"})).status, 0);
    // If both seeds gave the same samples, the rows below could not tell the take's own seed from
    // the explicit one.
    ASSERT_NE(samples("seed1.wav"), samples("first.wav"));

    struct Case {
        std::vector<std::string> args;
        fs::path input;
        std::string same_as;
    };
    // The last row puts --seed ahead of --patch and expects the same as the row before it: an
    // explicit seed wins wherever it stands. Every row writes again.wav anew, so each comparison
    // has to follow its own run directly.
    const std::vector<Case> cases = {
        {{"--patch", "first.wav", "--quiet", "again.wav"}, "/dev/null", "first.wav"},
        {{"--patch", "-", "--quiet", "again.wav"}, folder_ / "first.wav", "first.wav"},
        {{"--patch", "first.wav", "--seed", "1", "--quiet", "again.wav"}, "/dev/null", "seed1.wav"},
        {{"--seed", "1", "--patch", "-", "--quiet", "again.wav"}, folder_ / "first.wav",
         "seed1.wav"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args, std::nullopt, SIGINT, c.input);
        ASSERT_EQ(o.status, 0) << o.err;
        // A bare comparison inside EXPECT_TRUE, because EXPECT_EQ would print both takes' samples
        // in the message when it fails.
        EXPECT_TRUE(samples("again.wav") == samples(c.same_as)) << c.args[1] << " " << c.same_as;
    }
    // The patch as a card, from standard input too.
    const Outcome o = run({"--patch", "-", "--save-patch", "card.json"}, std::nullopt, SIGINT,
                          folder_ / "first.wav");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(read_file(folder_ / "card.json").find("\"osc_amount\": 9,"), std::string::npos);
}

// The ends a take was made with are repeated when it is loaded; one given on the command line
// takes the place of the take's own, and 0 takes one away.
TEST_F(RenderCommand, TakesRepeatTheirEnds) {
    render_short_take({"plain.wav"});
    render_short_take({"--fade-in", "2", "--loop", "3", "ends.wav"});
    render_short_take({"--fade-in", "2", "--loop", "3", "--fade-out", "1", "three.wav"});
    render_short_take({"--loop", "3", "loop.wav"});
    ASSERT_NE(data_chunk("ends.wav"), data_chunk("plain.wav"));
    ASSERT_EQ(data_chunk("ends.wav").size(), data_chunk("plain.wav").size());  // the same length

    // ends.wav has a fade-in of 2 s and a loop of 3 s. Adding a fade-out of 1 s must therefore
    // give three.wav, which was made with all three, and taking the fade-in away leaves the loop
    // alone, which is loop.wav. An end that is not named on the command line stays as the take
    // recorded it. The last row guards against a plain take gaining ends when it is loaded.
    const struct {
        std::vector<std::string> args;
        std::string same_as;
    } rows[] = {
        {{"--patch", "ends.wav", "--quiet", "again.wav"}, "ends.wav"},
        {{"--patch", "ends.wav", "--fade-out", "1", "--quiet", "again.wav"}, "three.wav"},
        {{"--patch", "ends.wav", "--fade-in", "0", "--quiet", "again.wav"}, "loop.wav"},
        {{"--patch", "loop.wav", "--loop=0", "--quiet", "again.wav"}, "plain.wav"},
        {{"--patch", "plain.wav", "--quiet", "again.wav"}, "plain.wav"},
    };
    for (const auto& row : rows) {
        const Outcome o = run(row.args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(data_chunk("again.wav") == data_chunk(row.same_as))
            << row.args[1] << " " << row.args[2];
    }
}

// A take's stereo width is repeated when it is loaded, from a file or standard input, WAV or
// FLAC; --stereo takes its place, and --stereo 0 makes the mono take again.
TEST_F(RenderCommand, TakesRepeatTheirStereoWidth) {
    render_short_take({"mono.wav"});
    render_short_take({"--stereo", "100", "wide.wav"});
    render_short_take({"--stereo", "100", "wide.flac"});
    render_short_take({"--stereo", "37.5", "narrow.wav"});
    // Without this difference, the rows that go from wide to mono and from mono to wide would pass
    // even if the width were ignored.
    ASSERT_NE(data_chunk("wide.wav"), data_chunk("mono.wav"));

    // Rows that load wide.flac are compared with wide.wav: what loads is the recipe, rendered
    // again, so the kind of file it came from leaves no trace in the samples. A width may also be
    // written with a per cent sign, as "100%" shows.
    const struct {
        std::vector<std::string> args;
        fs::path input;
        std::string same_as;
    } rows[] = {
        {{"--patch", "wide.wav", "again.wav"}, "/dev/null", "wide.wav"},
        {{"--patch", "-", "again.wav"}, folder_ / "wide.wav", "wide.wav"},
        {{"--patch", "wide.flac", "again.wav"}, "/dev/null", "wide.wav"},
        {{"--patch", "-", "again.wav"}, folder_ / "wide.flac", "wide.wav"},
        {{"--patch", "wide.wav", "--stereo", "37.5", "again.wav"}, "/dev/null", "narrow.wav"},
        {{"--patch", "wide.wav", "--stereo=0", "again.wav"}, "/dev/null", "mono.wav"},
        {{"--patch", "mono.wav", "--stereo", "100%", "again.wav"}, "/dev/null", "wide.wav"},
        {{"--patch", "mono.wav", "again.wav"}, "/dev/null", "mono.wav"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = row.args;
        args.insert(args.begin(), "--quiet");
        const Outcome o = run(args, std::nullopt, SIGINT, row.input);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(data_chunk("again.wav") == data_chunk(row.same_as))
            << row.args[1] << " " << row.args[2] << " " << row.input;
    }
}

// A journey through three presets' patches, its first patch chained: it loads back from its
// file, WAV or FLAC, and renders the same file again; the command line's piece options go over
// a loaded piece's.
TEST_F(RenderCommand, APieceLoadsBackAndRendersTheSameFile) {
    // Each preset is first saved as a card cut down to one minute at 1000 Hz. The piece then has
    // parts of a known length, 60 s a take, and renders quickly.
    for (const char* preset : {"deep-and-still", "high-glass", "crushed"}) {
        const Outcome o = run({"--preset", preset, "--set", "duration_minutes=1", "--set",
                               "sample_rate_switch=1000", "--save-patch",
                               std::string(preset) + ".json"});
        ASSERT_EQ(o.status, 0) << o.err;
    }
    // --chain counts the part named last before it. This line therefore makes two takes of the
    // first card, one of the second and two of the third, five in all.
    const std::vector<std::string> journey = {"--patch",  "deep-and-still.json", "--chain", "2",
                                              "--then",   "high-glass.json",     "--then",
                                              "crushed.json", "--chain", "2", "--join", "7.5",
                                              "--seed",   "11"};
    std::vector<std::string> args = journey;
    args.push_back("journey.wav");
    Outcome o = run(args);
    ASSERT_EQ(o.status, 0) << o.err;
    // Five takes of 60 s make exactly 5:00, so joining them over 7.5 s takes nothing off the
    // length.
    EXPECT_NE(o.err.find(": 5:00, 1000 Hz, "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(", 5 takes joined over 7.5 s, seed 11, "), std::string::npos) << o.err;
    args.back() = "journey.flac";
    ASSERT_EQ(run(args).status, 0);
    args.back() = "journey.ogg";  // a preview carries the whole piece's recipe too
    ASSERT_EQ(run(args).status, 0);

    const struct {
        std::vector<std::string> args;
        std::string same_as;
    } rows[] = {
        {{"--patch", "journey.wav", "again.wav"}, "journey.wav"},
        {{"--patch", "journey.flac", "again.wav"}, "journey.wav"},
        {{"--patch", "journey.wav", "again.flac"}, "journey.flac"},
        {{"--patch", "journey.ogg", "again.wav"}, "journey.wav"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> again = row.args;
        again.insert(again.begin(), "--quiet");
        o = run(again);
        ASSERT_EQ(o.status, 0) << o.err;
        // A float WAV file's PEAK chunk holds the time it was written: its samples and recipe
        // are what must agree; a FLAC file holds no time.
        if (row.same_as.ends_with(".wav"))
            EXPECT_TRUE(data_chunk(row.args.back()) == data_chunk(row.same_as) &&
                        recipe_of(row.args.back()) == recipe_of(row.same_as))
                << row.args[1] << " to " << row.args[2];
        else
            EXPECT_EQ(read_file(folder_ / row.args.back()), read_file(folder_ / row.same_as))
                << row.args[1] << " to " << row.args[2];
    }

    // Over a loaded piece: --chain counts its first part anew, --then adds a part after its
    // last, --join changes every join.
    o = run({"--patch", "journey.wav", "--chain", "1", "--then", "deep-and-still.json", "--join",
             "2", "longer.wav"});
    // --chain 1 brings the first part down from two takes to one, and --then adds a part of one
    // take: 1 + 1 + 2 + 1 = 5. The count and the length thus stay as they were, and the report
    // shows the change by its join of 2 s. The seed, not given here, is still the piece's own 11.
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(": 5:00, 1000 Hz, "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(", 5 takes joined over 2 s, seed 11, "), std::string::npos) << o.err;

    // A join longer than a take of the piece is refused before any file is made.
    o = run({"--patch", "journey.wav", "--join", "61", "long-join.wav"});
    // Each take of the piece lasts 60 s, so a join of 61 s cannot fit into one. The message names
    // part 1, the first part whose takes are too short.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("the join (61 s) is longer than a take of part 1 of the piece (60 s)"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(folder_ / "long-join.wav"));
}

TEST_F(RenderCommand, AWavFileWithoutAPatchIsNoCard) {
    ASSERT_EQ(run({"--set", "duration_minutes=1", "--set", "sample_rate_switch=1000", "--quiet",
                   "first.wav"})
                  .status,
              0);
    // Its header kept, every trace of the take gone (its tag, its recipe, its comment): a WAV
    // file like any other.
    std::string wav = read_file(folder_ / "first.wav");
    // Each replacement is as long as the text it replaces, so the chunk sizes and offsets in the
    // header stay right and the file is still a valid WAV file. The search goes on from the place
    // just changed; this ends because no replacement contains the text searched for.
    for (const auto& [from, to] : {std::pair{"Quorvane", "Elsewise"}, {"qrcp", "junk"},
                                   {"seed: ", "sood: "}})
        for (std::size_t at = wav.find(from); at != std::string::npos; at = wav.find(from, at))
            wav.replace(at, std::string_view(from).size(), to);
    std::ofstream(folder_ / "other.wav", std::ios::binary) << wav;
    const Outcome o = run({"--patch", "other.wav", "--save-patch", "c.json"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "quorvane-render: Could not load patch card. \"other.wav\": a WAV file without a "
              "Quorvane patch and seed\n");
}

// The names of the presets the build ships, in byte order of their file names.
std::vector<std::string> shipped_preset_names() {
    std::vector<std::string> names;
    const std::string extension = ".patchcard.json";
    for (const auto& e : fs::directory_iterator(BUILD_PRESETS_DIR)) {
        const std::string file = e.path().filename().string();
        if (file.ends_with(extension)) names.push_back(file.substr(0, file.size() - extension.size()));
    }
    // The extension has been cut off by now, so it is the bare names that are put in order. The
    // result is compared with the program's listing as a whole, order included.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RenderCommand, ListPresetsPrintsOneNameALine) {
    const std::vector<std::string> names = shipped_preset_names();
    // A wrong or empty preset folder would give an empty expectation that an empty listing could
    // match. The minimum count keeps the test from passing that way.
    ASSERT_GE(names.size(), 12u);
    std::string expected;
    for (const std::string& name : names) expected += name + "\n";
    // In the second row --quiet does not silence the list, because the list is what was asked for.
    // The output named there is ignored, and the empty folder at the end shows that no take was
    // rendered.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list-presets"}, {"--quiet", "--list-presets", "ignored.wav"}}) {
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(RenderCommand, AnUnknownPresetIsAUsageErrorThatListsThePresets) {
    std::string list;
    for (const std::string& name : shipped_preset_names()) list += (list.empty() ? "" : ", ") + name;
    // A preset's name has to be exactly as listed. These three are near misses: the words with
    // capitals and spaces, the name of the card's file, and a path that leads to a preset.
    for (const std::string name : {"Deep and Still", "crushed.patchcard.json", "../presets/crushed"}) {
        const Outcome o = run({"--preset", name, "--save-patch", "c.json", "x"});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "quorvane-render: unknown preset '" + name + "'; the presets are: " + list +
                             "\nTry 'quorvane-render --help'.\n");
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// The user's presets (in $XDG_DATA_HOME/quorvane/presets) are listed after the shipped ones,
// whose lines stay as they were, each marked as the user's, and load by name. A card of the
// user's with a shipped preset's name is hidden behind the shipped one, which the name loads, and
// the listing says so on standard error; an unknown name's message lists the user's too.
TEST_F(RenderCommand, UserPresetsFollowTheShippedOnes) {
    // The listing is taken before there is a user's folder, so the later one can be compared with
    // it: the shipped lines must come first and unchanged.
    const Outcome shipped_only = run({"--list-presets"});
    ASSERT_EQ(shipped_only.status, 0) << shipped_only.err;
    const fs::path yours = folder_ / "data" / "quorvane" / "presets";
    fs::create_directories(yours);
    const std::string shipped = BUILD_PRESETS_DIR;
    // Both of the user's cards are copies of deep-and-still, including the one named crushed. Its
    // content therefore differs from the shipped crushed, and the card saved further down shows
    // which of the two was loaded.
    fs::copy_file(shipped + "/deep-and-still.patchcard.json", yours / "my-drone.patchcard.json");
    fs::copy_file(shipped + "/deep-and-still.patchcard.json", yours / "crushed.patchcard.json");
    ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);

    // XDG_DATA_HOME was set in the test's own process, and the programs it starts inherit it, so
    // this run and those after it see the user's folder.
    const Outcome listed = run({"--list-presets"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The user's crushed gets no line here, since its name would load the shipped card. The note
    // about it goes to standard error, which leaves the list itself fit for a script, and the
    // status is still 0.
    EXPECT_EQ(listed.out, shipped_only.out + "my-drone (yours)\n");
    EXPECT_EQ(listed.err, "quorvane-render: your preset \"" + (yours / "crushed.patchcard.json").string() +
                              "\" has a shipped preset's name: --preset crushed loads the shipped one\n");

    ASSERT_EQ(run({"--preset", "my-drone", "--save-patch", "mine.json"}).status, 0);
    EXPECT_EQ(read_file(folder_ / "mine.json"), read_file(yours / "my-drone.patchcard.json"));
    ASSERT_EQ(run({"--preset", "crushed", "--save-patch", "crushed.json"}).status, 0);
    EXPECT_EQ(read_file(folder_ / "crushed.json"), read_file(shipped + "/crushed.patchcard.json"));

    std::string list;
    for (const std::string& name : shipped_preset_names()) list += (list.empty() ? "" : ", ") + name;
    for (const std::string name : {"../presets/my-drone", "My Drone"}) {
        const Outcome o = run({"--preset", name, "--save-patch", "x.json"});
        EXPECT_EQ(o.status, 2);
        // After "yours" only my-drone is listed. The hidden crushed is left out, because its name
        // already stands among the shipped ones.
        EXPECT_EQ(o.err, "quorvane-render: unknown preset '" + name + "'; the presets are: " + list +
                             "; yours: my-drone\nTry 'quorvane-render --help'.\n");
    }
}

// --preset NAME is --patch with the preset's card: the same card saved, the same take rendered
// with the same --set and --seed.
TEST_F(RenderCommand, APresetLoadsAsItsCardDoes) {
    const std::string card = std::string(BUILD_PRESETS_DIR) + "/crushed.patchcard.json";
    const std::vector<std::string> same = {"--set", "duration_minutes=1", "--set",
                                           "sample_rate_switch=22050", "--seed", "5", "--quiet"};
    std::vector<std::string> by_name = {"--preset", "crushed", "--save-patch", "a.json", "a.wav"};
    std::vector<std::string> by_file = {"--patch", card, "--save-patch", "b.json", "b.wav"};
    // The shared options go in front of --preset in one command, but before the last three words
    // of the other, which is after --patch and its card. Equal results show that their place on
    // the line does not matter for either way of loading.
    by_name.insert(by_name.begin(), same.begin(), same.end());
    by_file.insert(by_file.end() - 3, same.begin(), same.end());
    ASSERT_EQ(run(by_name).status, 0);
    ASSERT_EQ(run(by_file).status, 0);
    EXPECT_EQ(read_file(folder_ / "a.wav"), read_file(folder_ / "b.wav"));
    EXPECT_EQ(read_file(folder_ / "a.json"), read_file(folder_ / "b.json"));
    EXPECT_NE(read_file(folder_ / "a.json").find("\"sample_rate_switch\": \"22050\""),
              std::string::npos);

    // With no --set, loading and saving gives back the shipped file byte for byte, so the presets
    // have to be kept in exactly the form the program writes.
    const Outcome o = run({"--preset", "crushed", "--save-patch", "c.json"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(folder_ / "c.json"), read_file(card));
}

// Files and values that are not what they seem get a message that says what they are, and a card
// goes to standard output when asked to.
TEST_F(RenderCommand, MessagesSayWhatTheInputIs) {
    ASSERT_EQ(run({"--set", "duration_minutes=1", "--set", "sample_rate_switch=1000", "--quiet",
                   "take.wav"})
                  .status,
              0);
    const std::string take = read_file(folder_ / "take.wav");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    };
    write("rf64.wav", "RF64" + take.substr(4));  // its header renamed, without the ds64 sizes
    write("rifx.wav", "RIFX" + take.substr(4));
    // The length 16 is given because the bytes end in zeros, at which a plain C string would stop.
    // They replace the first 16 bytes of the take, so the file keeps its length.
    write("w64.wav", std::string("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16) +
                         take.substr(16));
    const std::string long_text(60000, 'x');
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The long switch text appears in two rows. As a card it is saved, with a warning that shows
    // 40 of its letters and the count of 60000. As a take it is refused: the card is 60452 bytes
    // long, 452 more than the text alone, and a take records at most 32000. That limit does not
    // depend on --quiet, which hides only warnings.
    const std::vector<Case> cases = {
        {{"--patch", "rf64.wav", "--save-patch", "c.json"}, 1,
         "quorvane-render: Could not load patch card. \"rf64.wav\" is an RF64 file without its "
         "ds64 chunk, no card and no take (a take is a RIFF WAVE or FLAC file)\n"},
        {{"--patch", "rifx.wav", "--save-patch", "c.json"}, 1,
         "quorvane-render: Could not load patch card. \"rifx.wav\" is a big-endian RIFX file, no "
         "card and no take (a take is a RIFF WAVE or FLAC file)\n"},
        {{"--patch", "w64.wav", "--save-patch", "c.json"}, 1,
         "quorvane-render: Could not load patch card. \"w64.wav\" is a Sony Wave64 file, no card "
         "and no take (a take is a RIFF WAVE or FLAC file)\n"},
        {{"--set", "fm_rate_switch=" + long_text, "--save-patch", "c.json"}, 0,
         "quorvane-render: warning: --set fm_rate_switch=" + std::string(40, 'x') +
             "... (60000 characters): not one of the switch's options (LOW, MED, HIGH); taken as "
             "it is\n"},
        {{"--set", "fm_rate_switch=" + long_text, "--quiet", "long.wav"}, 1,
         "quorvane-render: This patch cannot be recorded in its take: its card is 60452 bytes "
         "long, and a take records at most 32000 (a switch or bit crush text is far too long).\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.says;
        EXPECT_EQ(o.err, c.says);
    }
    // c.json comes from the row that saved the long text as a card. long.wav is missing, so the
    // refused take left no file behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"c.json", "rf64.wav", "rifx.wav", "take.wav",
                                                 "w64.wav"}));

    // The card to standard output, as it is saved to a file.
    const Outcome o = run({"--patch", "take.wav", "--save-patch", "/dev/stdout"});
    // Standard output must hold the card and nothing else, since it is compared whole with the
    // same card saved to a file.
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(run({"--patch", "take.wav", "--save-patch", "card.json"}).status, 0);
    EXPECT_EQ(o.out, read_file(folder_ / "card.json"));
}

// A take piped in is read only up to its recipe; the rest is read and let go, so the writer ends
// normally instead of by a broken pipe.
TEST_F(RenderCommand, ATakeOnStandardInputIsDrainedForItsWriter) {
    ASSERT_EQ(run({"--set", "duration_minutes=1", "--quiet", "take.wav"}).status, 0);
    // Samples beyond what any reader would hold: 80 MB more than the take.
    std::vector<std::string> shell = {"/bin/bash", "-c",
                                      "set -o pipefail; { cat take.wav; head -c 80000000 /dev/zero; } "
                                      "| \"$@\" --patch - --save-patch c.json",
                                      "bash"};
    // The word "bash" at the end of the list becomes the script's $0, so the words added here
    // start at $1 and "$@" runs them as they are, with no quoting needed. The command is taken
    // word by word because it may have more than one.
    for (std::string& word : quorvane::testing_support::program_command(QUORVANE_RENDER))
        shell.push_back(std::move(word));
    const Outcome o = quorvane::testing_support::run_program(std::move(shell), folder_);
    // With pipefail the status also covers the writing side. If the program stopped reading after
    // the recipe, head would be ended by the broken pipe with most of its 80000000 bytes unsent,
    // and the pipeline would fail even though the card was saved.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(read_file(folder_ / "c.json").find("\"duration_minutes\": 1,"), std::string::npos);
}

}  // namespace

namespace {

// A user's text echoed in a message keeps the message its lines and cannot drive a terminal:
// names, values and options with control characters are shown with them escaped.
TEST_F(RenderCommand, ControlCharactersInWhatTheUserTypedAreShownEscaped) {
    struct Case {
        std::vector<std::string> args;
        std::string says;  // the first line of standard error
    };
    // The rows cover the places where typed text comes back: a preset's name, a card that cannot
    // be opened or saved, a switch's value, an unknown option and the report of a take. In the
    // last row the render works, and the escaped form is only how its name is shown.
    const std::vector<Case> cases = {
        {{"--preset", "a\nb\x1b[31m", "--save-patch", "c.json"},
         "quorvane-render: unknown preset 'a\\nb\\x1b[31m'; the presets are: "},
        {{"--patch", "no\nne.json", "--save-patch", "c.json"},
         "quorvane-render: Could not load patch card. cannot open \"no\\nne.json\": No such file "
         "or directory"},
        {{"--save-patch", "gone/a\x1b.json"},
         "quorvane-render: Could not save patch card. Could not write \"gone/a\\x1b.json\": No "
         "such file or directory: the folder \"gone\" is missing."},
        {{"--set", "osc_rate_switch=x\ry", "--save-patch", "c.json"},
         "quorvane-render: warning: --set osc_rate_switch=x\\ry: not one of the switch's options "
         "(LOW, MED, HIGH); taken as it is"},
        {{"--bo\tgus"}, "quorvane-render: unknown option '--bo\\tgus'"},
        {{"--set", "duration_minutes=1", "--set", "sample_rate_switch=22050", "t\x1b[1m.wav"},
         "t\\x1b[1m.wav: 1:00, 22050 Hz, 32-bit float, seed "},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        // Only the first line is compared, as the rest may list the presets or point to the help.
        // A line end shown unescaped would cut this line short, and the comparison would fail.
        const std::string first = o.err.substr(0, o.err.find('\n'));
        EXPECT_TRUE(first.starts_with(c.says)) << o.err;
        // Every character of the message is checked, not just the first line. The cast keeps bytes
        // from 0x80 up, as in UTF-8 text, from counting as negative where char is signed.
        for (const char ch : o.err)
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << o.err;
    }
}

// A take whose LIST/INFO comment (what players show) disagrees with its checked recipe loads by
// the recipe, with one line of warning unless --quiet; from a file and from standard input alike.
TEST_F(RenderCommand, ATakeWhoseCommentDisagreesLoadsItsRecipeWithAWarning) {
    ASSERT_EQ(run({"--set", "duration_minutes=1", "--set", "sample_rate_switch=1000", "--seed", "5",
                   "--quiet", "take.wav"})
                  .status,
              0);
    std::string wav = read_file(folder_ / "take.wav");
    // The new text is 8 bytes long like the old one, so the chunk sizes still hold. The form with
    // a colon is the comment's; the recipe keeps its seed 5, and its check still matches.
    wav.replace(wav.find("seed: 5\n"), 8, "seed: 6\n");
    std::ofstream(folder_ / "told.wav", std::ios::binary) << wav;
    const std::string warning =
        ": its LIST/INFO comment, which players show, gives seed 6 where the recipe has seed 5; "
        "the checked recipe is what loads\n";
    struct Case {
        std::vector<std::string> args;
        fs::path input;
        std::string err;
    };
    // The last two rows are the counterparts: --quiet drops the warning for the altered file, and
    // the unaltered take gives none at all.
    const std::vector<Case> cases = {
        {{"--patch", "told.wav", "--save-patch", "c.json"}, "/dev/null",
         "quorvane-render: warning: \"told.wav\"" + warning},
        {{"--patch", "-", "--save-patch", "c.json"}, folder_ / "told.wav",
         "quorvane-render: warning: standard input" + warning},
        {{"--patch", "told.wav", "--quiet", "--save-patch", "c.json"}, "/dev/null", ""},
        {{"--patch", "take.wav", "--save-patch", "c.json"}, "/dev/null", ""},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args, std::nullopt, SIGINT, c.input);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, c.err);
    }
    // The recipe's seed is the one the next render takes.
    ASSERT_EQ(run({"--patch", "told.wav", "--quiet", "again.wav"}).status, 0);
    // `wav` is the altered file, but its samples are still those rendered with seed 5. Had the
    // comment's seed 6 been used, the new samples would differ.
    const std::string again = read_file(folder_ / "again.wav");
    EXPECT_EQ(again.substr(again.find("data")), wav.substr(wav.find("data")));
}

}  // namespace
