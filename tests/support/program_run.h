#pragma once

#include "support/program_command.h"

#include "support/scratch_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing_support {

// How a program run ended: its exit status (-1 when a signal ended it) and what it printed.
struct ProgramOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Waits (up to 10 s) until process `pid` catches `signal`, as /proc shows it, so that a slow
// start (sanitizers, a loaded machine) is not mistaken for a missing handler.
inline void wait_until_caught(pid_t pid, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status(status_path);
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if ((caught >> (signal - 1)) & 1u) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs `argv` (the program first) in `folder` with standard input from `input`, its output caught
// in files of the folder that are removed again. With interrupt_after set, sends `signal` once
// the program catches it and that time has passed.
inline ProgramOutcome run_program(std::vector<std::string> argv, const std::filesystem::path& folder,
                                  const std::filesystem::path& input = "/dev/null",
                                  std::optional<std::chrono::milliseconds> interrupt_after = {},
                                  int signal = SIGINT) {
    argv = with_emulator(std::move(argv));
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    const std::filesystem::path out = folder / ".stdout";
    const std::filesystem::path err = folder / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    ProgramOutcome outcome;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        if (interrupt_after) {
            wait_until_caught(pid, signal);
            std::this_thread::sleep_for(*interrupt_after);
            ::kill(pid, signal);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}

// `program`, one the build made (under the emulator when the build's programs need one), with
// `args`, run as run_program runs a command.
inline ProgramOutcome run_built(const std::string& program, std::vector<std::string> args,
                                const std::filesystem::path& folder,
                                const std::filesystem::path& input = "/dev/null",
                                std::optional<std::chrono::milliseconds> interrupt_after = {},
                                int signal = SIGINT) {
    std::vector<std::string> command = program_command(program);
    command.insert(command.end(), std::make_move_iterator(args.begin()),
                   std::make_move_iterator(args.end()));
    return run_program(std::move(command), folder, input, interrupt_after, signal);
}

}  // namespace quorvane::testing_support
