// quorvane-render --play OUTPUT stopped by Ctrl-C while it plays and renders: the sound stops, the
// unfinished file is not left behind. Needs the test sound server (it plays); skipped without it.

#include "support/eventually.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvane::testing_support::eventually;
using quorvane::testing_support::read_file;

// Whether process `pid` has a file open in `folder` (the unnamed file a render writes into).
bool writes_into(pid_t pid, const fs::path& folder) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.starts_with(folder.string() + "/")) return true;
    }
    return false;
}

class PlayInterrupt : public quorvane::testing_support::ScratchFolder {};

TEST_F(PlayInterrupt, CtrlCStopsPlayingAndRenderingAndLeavesNoFile) {
    const char* sink = std::getenv("QUORVANE_TEST_SINK");
    if (sink == nullptr || *sink == '\0')
        GTEST_SKIP() << "no test sound server: scripts/test starts one (PulseAudio with a null sink)";

    std::vector<std::string> args = {QUORVANE_RENDER, "--play", "--seed", "3", "--set",
                                     "duration_minutes=20", "--set", "sample_rate_switch=96000",
                                     "--save-patch", "take.json", "take.wav"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path err = folder_ / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Stopped while it plays and while the render is still writing.
    const bool playing = eventually([&] {
        return read_file(err).find("playing seed 3") != std::string::npos ||
               ::waitpid(pid, nullptr, WNOHANG) != 0;
    });
    const bool rendering = eventually([&] { return writes_into(pid, folder_); });
    ::kill(pid, SIGINT);
    int how = 0;
    ::waitpid(pid, &how, 0);
    const std::string said = read_file(err);
    fs::remove(err);
    ASSERT_TRUE(playing) << said;
    if (said.find("cannot play") != std::string::npos) GTEST_SKIP() << said;
    EXPECT_TRUE(rendering);
    EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 130) << how << " " << said;
    EXPECT_TRUE(said.ends_with("quorvane-render: render cancelled\n")) << said;
    EXPECT_TRUE(fs::is_empty(folder_)) << "the take or its card was left behind";
}

}  // namespace
