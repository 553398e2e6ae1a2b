// quorvane-render at the edges of its life: killed or interrupted at the last steps of writing a
// take, started under nohup, without /proc, writing to standard output that cannot take it, and
// fed takes it cannot use. Kills and signals are placed at chosen system calls with strace, not
// timed.

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvane::testing_support::read_file;

struct Outcome {
    int status = -1;  // 128 + the signal when one ended it
    std::string out;
    std::string err;
};

// Whether this (and so the program under test) is a build with the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

class TakeSafety : public quorvane::testing_support::ScratchFolder {
protected:
    // Starts `argv` in `dir` (the scratch folder by default) with standard input from `input`
    // (a descriptor, closed here) and its output caught. `before_wait` runs once it started.
    Outcome run(std::vector<std::string> argv, int input = -1, const fs::path& dir = {},
                const std::function<void(pid_t)>& before_wait = {}) const {
        const fs::path where = dir.empty() ? folder_ : dir;
        const fs::path out = folder_ / ".out";
        const fs::path err = folder_ / ".err";
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
        pid_t pid = 0;
        Outcome o;
        const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (input >= 0) ::close(input);
        EXPECT_EQ(spawned, 0) << argv[0];
        if (spawned != 0) return o;
        if (before_wait) before_wait(pid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.out = read_file(out);
        o.err = read_file(err);
        fs::remove(out);
        fs::remove(err);
        return o;
    }

    // The names in `dir` but the caught output.
    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name != ".out" && name != ".err") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> render(std::vector<std::string> more) {
        std::vector<std::string> args = {QUORVANE_RENDER, "--set", "duration_minutes=1", "--seed", "4"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // strace, placing `action` (inject=...) at its system call, before the command.
    static std::vector<std::string> under_strace(const std::string& trace, const std::string& action,
                                                 std::vector<std::string> command) {
        std::vector<std::string> args = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                         "trace=" + trace, "-e", "inject=" + action};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    void SetUp() override {
        ScratchFolder::SetUp();
        if (std::system("strace -qq -o /dev/null true 2>/dev/null") != 0)
            GTEST_SKIP() << "strace cannot trace here";
        // The leak checker of a sanitized build cannot run under a tracer: it would end the
        // traced program with an error of its own.
        if (sanitized) ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    }
};

// A render killed at any step from making its hidden temporary file to renaming it into place
// leaves that file (with unnamed temporary files, only once it is linked in). The next render into
// that folder removes exactly such files whose writer is gone: not a live writer's (the leftover,
// held locked here as its writer holds it), and nothing a user made that merely looks like one,
// whatever its mode: a card saved under such a name, a file, a folder. Nor may a user's file take
// a name the program gives its own.
TEST_F(TakeSafety, TheNextRenderRemovesWhatAKilledOneLeftAndNothingElse) {
    struct Case {
        std::string name;
        bool unnamed_files;
        std::string trace;
        std::string action;
        bool leaves_one;
    };
    const std::vector<Case> cases = {
        {"killed at the rename", true, "rename", "rename:signal=KILL", true},
        {"killed at the rename, no O_TMPFILE", false, "rename", "rename:signal=KILL", true},
        {"killed writing, no O_TMPFILE", false, "write", "write:signal=KILL:when=5", true},
        {"killed writing", true, "write", "write:signal=KILL:when=5", false},
        {"killed taking its lock, no O_TMPFILE", false, "flock", "flock:signal=KILL", true},
        {"killed setting its mode, no O_TMPFILE", false, "fchmod", "fchmod:signal=KILL", true},
        {"killed setting its mode", true, "fchmod", "fchmod:signal=KILL", false},
    };
    const std::vector<std::string> users = {".quorvane-0000000000000000",
                                            ".quorvane-0123456789abcdef",
                                            ".quorvane-fedcba9876543210", ".quorvane-notes"};
    for (const Case& c : cases) {
        // A sanitized program writes to a pipe of its runtime's own as it checks memory, so the
        // fifth write is not the take's: the kill would land before the file is ours to remove.
        if (sanitized && c.trace == "write") continue;
        const fs::path dir = folder_ / std::to_string(&c - cases.data());
        fs::create_directory(dir);
        const auto command = [&](std::vector<std::string> more) {
            std::vector<std::string> args = render(std::move(more));
            if (!c.unnamed_files) args.insert(args.begin(), WITHOUT_TMPFILE);
            return args;
        };
        // A user's own things that look like ours: a card saved under such a name, a file of
        // mode 0, a folder, a name of another form.
        ASSERT_EQ(run(command({"--save-patch", users[1]}), -1, dir).status, 0) << c.name;
        std::ofstream(dir / users[0]) << "mine";
        fs::permissions(dir / users[0], fs::perms::none);
        fs::create_directory(dir / users[2]);
        std::ofstream(dir / users[3]) << "mine";

        const Outcome killed =
            run(under_strace(c.trace, c.action, command({"--quiet", "take.wav"})), -1, dir);
        ASSERT_EQ(killed.status, 128 + SIGKILL) << c.name << ": " << killed.err;
        std::vector<std::string> left = names_in(dir);
        for (const std::string& mine : users) std::erase(left, mine);
        ASSERT_EQ(left.size(), c.leaves_one ? 1u : 0u) << c.name;
        std::vector<std::string> kept = users;
        if (c.leaves_one) {
            EXPECT_TRUE(left[0].starts_with(".quorvane-")) << left[0];
            const Outcome taken = run(command({"--save-patch", left[0]}), -1, dir);
            EXPECT_EQ(taken.status, 1) << c.name;
            EXPECT_NE(taken.err.find("the name is one Quorvane gives its unfinished files here"),
                      std::string::npos)
                << taken.err;
            // Held as a live writer holds its file: it stays.
            const int held = ::open((dir / left[0]).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            const Outcome beside = run(command({"--quiet", "again.wav"}), -1, dir);
            ::close(held);
            EXPECT_EQ(beside.status, 0) << c.name << ": " << beside.err;
            kept.push_back(left[0]);
            kept.push_back("again.wav");
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(names_in(dir), kept) << c.name;
            std::erase(kept, left[0]);
        } else {
            kept.push_back("again.wav");
        }
        const Outcome next = run(command({"--quiet", "again.wav"}), -1, dir);
        EXPECT_EQ(next.status, 0) << c.name << ": " << next.err;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names_in(dir), kept) << c.name;
        EXPECT_NE(read_file(dir / users[1]).find("\"duration_minutes\": 1,"), std::string::npos)
            << c.name;
    }
}

// A card is small and precious: it is on the disk before it takes the old one's place. The system
// sees its bytes written, then that file synced, then the rename over the target, then the
// folder synced, so that a crash leaves the old card or the whole new one, never an empty file.
// With unnamed temporary files and without.
TEST_F(TakeSafety, TheCardIsOnTheDiskBeforeItTakesItsPlace) {
    for (const bool unnamed_files : {true, false}) {
        const fs::path dir = folder_ / (unnamed_files ? "unnamed" : "named");
        fs::create_directory(dir);
        std::ofstream(dir / "c.json") << "the old card";
        std::vector<std::string> traced = {
            "/usr/bin/strace", "-f", "-qq", "-o", (folder_ / "calls").string(), "-e",
            "trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,close"};
        if (!unnamed_files) traced.push_back(WITHOUT_TMPFILE);
        traced.insert(traced.end(), {QUORVANE_RENDER, "--save-patch", "c.json"});
        const Outcome o = run(traced, -1, dir);
        ASSERT_EQ(o.status, 0) << o.err;

        // strace's lines: the process, the call, its arguments, " = " and what it returned.
        std::vector<std::string> steps;
        const auto step = [&](const std::string& what) {
            if (steps.empty() || steps.back() != what) steps.push_back(what);
        };
        std::string card_fd, folder_fd;
        std::ifstream calls(folder_ / "calls");
        for (std::string line; std::getline(calls, line);) {
            const std::size_t name_at = line.find_first_not_of("0123456789 ");
            const std::size_t open = line.find('(', name_at);
            const std::size_t equals = line.rfind(" = ");
            if (name_at == std::string::npos || open == std::string::npos ||
                equals == std::string::npos)
                continue;
            const std::string call = line.substr(name_at, open - name_at);
            const std::size_t first_end = line.find_first_of(",)", open);
            const std::string first = line.substr(open + 1, first_end - open - 1);
            const std::string result = line.substr(equals + 3);
            if (call == "write" && line.find("\\\"base_frequency\\\"") != std::string::npos)
                card_fd = first;
            if (call == "write" && !card_fd.empty() && first == card_fd) {
                step("write the card");
            } else if ((call == "fsync" || call == "fdatasync") && !card_fd.empty() &&
                       first == card_fd) {
                step("sync the card");
            } else if (call.starts_with("rename") &&
                       line.find("\"c.json\")") != std::string::npos) {
                step("rename it into place");
            } else if (call == "openat" && line.find("O_DIRECTORY") != std::string::npos) {
                folder_fd = result;
            } else if ((call == "fsync" || call == "fdatasync") && first == folder_fd) {
                step("sync the folder");
            } else if (call == "close") {
                if (first == card_fd) card_fd.clear();
                if (first == folder_fd) folder_fd.clear();
            }
        }
        fs::remove(folder_ / "calls");
        EXPECT_EQ(steps, (std::vector<std::string>{"write the card", "sync the card",
                                                   "rename it into place", "sync the folder"}))
            << (unnamed_files ? "unnamed" : "named");
        EXPECT_TRUE(read_file(dir / "c.json").starts_with("{\n  \"base_frequency\": 55,"));
    }
}

// Ctrl-C arriving as the finished take is renamed into place: the take is complete, so the run
// says so, saves the card that belongs to it and ends with status 0.
TEST_F(TakeSafety, AnInterruptOnceTheTakeIsInPlaceKeepsTakeAndCard) {
    const Outcome o = run(under_strace("rename", "rename:signal=INT:when=1",
                                       render({"--save-patch", "c.json", "take.wav"})));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("take.wav: 1:00, 44100 Hz"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("interrupted after the take was complete; it is kept"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("cancelled"), std::string::npos) << o.err;
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"c.json", "take.wav"}));
    EXPECT_NE(read_file(folder_ / "c.json").find("\"duration_minutes\": 1,"), std::string::npos);
}

// Under nohup a hang-up is ignored from the start, and stays so: the render waiting for its card
// on standard input is not stopped by one.
TEST_F(TakeSafety, AHangUpIgnoredAtTheStartStaysIgnored) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &before);  // inherited by the program, as nohup passes it on
    const Outcome o = run(
        render({"--patch", "-", "--set", "sample_rate_switch=1000", "--quiet", "take.wav"}),
        pipe_fds[0], {}, [&](pid_t pid) {
            ::sigaction(SIGHUP, &before, nullptr);
            // Once its own handlers are in place (Ctrl-C's shows it), it waits for the card.
            const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
            for (bool caught = false; !caught;) {
                std::ifstream status(status_path);
                std::string line;
                while (std::getline(status, line))
                    if (line.starts_with("SigCgt:"))
                        caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1u;
                if (!caught) std::this_thread::yield();
            }
            ::kill(pid, SIGHUP);
            const std::string card = "{}";
            EXPECT_EQ(::write(pipe_fds[1], card.data(), card.size()), 2);
            ::close(pipe_fds[1]);
        });
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"take.wav"});
}

// Without /proc the program cannot know its own file: --play then fails clearly, and never runs a
// quorvane-play found elsewhere, such as one planted in the working folder.
TEST_F(TakeSafety, WithoutProcPlayRunsNoOtherProgram) {
    if (sanitized) GTEST_SKIP() << "the address sanitizer's runtime needs /proc";
    if (std::system("unshare -m sh -c 'mount -t tmpfs none /proc' 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here (unshare -m needs root)";
    const fs::path planted = folder_ / "quorvane-play";
    std::ofstream(planted) << "#!/bin/sh\ntouch planted-ran\n";
    fs::permissions(planted, fs::perms::owner_all);
    const Outcome o = run({"/usr/bin/unshare", "-m", "sh", "-c",
                           "mount -t tmpfs none /proc && exec \"$0\" --play --seed 1",
                           QUORVANE_RENDER});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(o.err.starts_with("quorvane-render: cannot play: the program's own file is unknown"))
        << o.err;
    EXPECT_FALSE(fs::exists(folder_ / "planted-ran"));
}

// What goes to standard output must get there: a full disk fails the run.
TEST_F(TakeSafety, StandardOutputThatCannotBeWrittenFailsTheRun) {
    for (const std::string option : {"--help", "--version", "--list-presets"}) {
        const Outcome o = run({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", QUORVANE_RENDER, option});
        EXPECT_EQ(o.status, 1) << option;
        EXPECT_NE(o.err.find("quorvane-render: cannot write "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
    }
}

}  // namespace
