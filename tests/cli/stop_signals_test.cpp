// quorvane-render and its stop signals where a render is not what is running: a card load that
// waits (a named pipe), and a second Ctrl-C once the first is being answered. Each signal is sent
// when the program is in the state the test names, which /proc and the pipe show; no timing.

#include "support/eventually.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvane::testing_support::eventually;
using quorvane::testing_support::read_file;

std::string proc_text(pid_t pid, const char* entry) {
    return read_file("/proc/" + std::to_string(pid) + "/" + entry);
}

// Whether process `pid` has a handler for `signal` now.
bool catches(pid_t pid, int signal) {
    std::istringstream status(proc_text(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u) != 0;
    }
    return false;
}

class StopSignals : public quorvane::testing_support::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        fifo_ = folder_ / "card.json";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }

    // Starts quorvane-render --patch card.json out.wav in the folder, standard error to `err`.
    pid_t start_loading(int err) const {
        std::string program = QUORVANE_RENDER, patch = "--patch", card = "card.json",
                    out = "out.wav";
        char* argv[] = {program.data(), patch.data(), card.data(), out.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Waits until the program has opened the pipe and waits for the card's bytes, and returns the
    // writing end, which stays open and silent.
    int silent_writer() const {
        int fd = -1;
        eventually([&] { return (fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
        return fd;
    }

    fs::path fifo_;
};

// Ctrl-C (130) and a hang-up (129), like a termination request, break off a card load that waits
// for a writer to open the pipe, or for a silent writer's bytes; nothing is left behind.
TEST_F(StopSignals, SigintAndSighupStopACardLoad) {
    const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGHUP, 129}};
    for (const auto& [signal, status] : signals) {
        for (const bool writer : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (writer ? ", reading" : ", opening"));
            const int err = ::open((folder_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const pid_t pid = start_loading(err);
            ::close(err);
            ASSERT_GT(pid, 0);
            int held = -1;
            if (writer) {
                held = silent_writer();
                EXPECT_GE(held, 0);
            } else {
                // Blocked in the open of a pipe that has no writer.
                EXPECT_TRUE(eventually([&] {
                    return proc_text(pid, "wchan") == "wait_for_partner";
                })) << proc_text(pid, "wchan");
            }
            ::kill(pid, signal);
            int how = 0;
            ::waitpid(pid, &how, 0);
            if (held >= 0) ::close(held);
            EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == status) << how;
            EXPECT_EQ(read_file(folder_ / ".stderr"), "quorvane-render: load cancelled\n");
            fs::remove(folder_ / ".stderr");
            EXPECT_EQ(names(), std::vector<std::string>{"card.json"});
        }
    }
}

// The first Ctrl-C asks the program to stop and clean up; a second ends it at once, whatever the
// clean-up is waiting for. Here the clean-up cannot finish: its message goes to a full pipe.
TEST_F(StopSignals, ASecondCtrlCEndsAtOnce) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe_ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_ends[1], F_SETFL, 0);  // the program's writes wait for room

    const pid_t pid = start_loading(pipe_ends[1]);
    ::close(pipe_ends[1]);
    ASSERT_GT(pid, 0);
    const int held = silent_writer();
    EXPECT_GE(held, 0);
    ::kill(pid, SIGINT);
    // The first Ctrl-C has been taken once the handler is gone; the program is still there,
    // waiting to say "load cancelled".
    EXPECT_TRUE(eventually([&] { return !catches(pid, SIGINT); }));
    int how = 0;
    EXPECT_EQ(::waitpid(pid, &how, WNOHANG), 0) << "ended before the second Ctrl-C";
    ::kill(pid, SIGINT);
    ::waitpid(pid, &how, 0);
    ::close(held);
    ::close(pipe_ends[0]);
    EXPECT_TRUE(WIFSIGNALED(how) && WTERMSIG(how) == SIGINT) << how;
    EXPECT_EQ(names(), std::vector<std::string>{"card.json"});
}

}  // namespace
