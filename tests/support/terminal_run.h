#pragma once

#include "support/program_command.h"

// A program run with its standard error on a terminal (a pseudo-terminal the test reads), for
// what a program shows only on a terminal, and for acting on what it has shown so far.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace quorvane::testing_support {

// How a terminal run ended: its exit status (-1 when a signal ended it), the signal that ended it
// (0 when it exited), and everything it showed.
struct TerminalOutcome {
    int status = -1;
    int signal = 0;
    std::string shown;
};

class TerminalRun {
public:
    // Starts `argv` (the program first) in `folder`, standard input from /dev/null, standard output
    // to `out`, standard error on the terminal, with `environment` ("NAME=value") added.
    TerminalRun(std::vector<std::string> argv, const std::filesystem::path& folder,
                const std::vector<std::string>& environment = {},
                const std::filesystem::path& out = "/dev/null") {
        argv = with_emulator(std::move(argv));
        int terminal = -1;
        if (::openpty(&master_, &terminal, nullptr, nullptr, nullptr) != 0) return;
        std::vector<std::string> env(environment);
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, terminal, 2);
        posix_spawn_file_actions_addclose(&actions, master_);
        posix_spawn_file_actions_addclose(&actions, terminal);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(terminal);
    }
    ~TerminalRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& shown() const { return shown_; }

    // Reads until `text` has been shown (true) or the program closed the terminal or `limit`
    // passed (false). The limit only guards against a hang; nothing waits for it.
    bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (shown_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    void send(int signal) const { ::kill(pid_, signal); }

    // Reads to the end and waits for the program.
    TerminalOutcome finish() {
        while (read_some(-1)) {
        }
        TerminalOutcome outcome;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        outcome.shown = shown_;
        return outcome;
    }

private:
    // False once the terminal is closed on the program's side or nothing came in `timeout_ms`.
    bool read_some(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: the last holder of the terminal closed it
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::string shown_;
};

}  // namespace quorvane::testing_support
