// What a killed render leaves is removed by the next render into the same folder, and only
// there: the same file copied into another folder is no leftover of a render there, and stays.

#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Outcome = quorvane::testing_support::ProgramOutcome;

class LeftoverFolder : public quorvane::testing_support::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        if (std::system("strace -qq -o /dev/null true 2>/dev/null") != 0)
            GTEST_SKIP() << "strace cannot trace here";
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker of a sanitized build cannot run under a tracer.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
#endif
    }
    // A short render into `dir`, under strace with `inject` when it is given.
    static Outcome render(const fs::path& dir, const std::string& inject = {}) {
        std::vector<std::string> args;
        if (!inject.empty())
            args = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename",
                    "-e", "inject=" + inject};
        for (const char* a : {QUORVANE_RENDER, "--set", "duration_minutes=1", "--set",
                              "sample_rate_switch=1000", "--seed", "4", "--quiet", "take.wav"})
            args.push_back(a);
        return quorvane::testing_support::run_program(args, dir);
    }
    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LeftoverFolder, ALeftoverCopiedIntoAnotherFolderStaysThere) {
    const fs::path first = folder_ / "first", other = folder_ / "other";
    fs::create_directories(first);
    fs::create_directories(other);
    // Killed at the rename: its file, linked in under its hidden name, is left.
    render(first, "rename:signal=KILL");
    const std::vector<std::string> left = names_in(first);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(left[0].starts_with(".quorvane-")) << left[0];
    fs::copy_file(first / left[0], other / left[0]);

    ASSERT_EQ(render(other).status, 0);
    EXPECT_EQ(names_in(other), (std::vector<std::string>{left[0], "take.wav"}));
    ASSERT_EQ(render(first).status, 0);
    EXPECT_EQ(names_in(first), std::vector<std::string>{"take.wav"});
}

}  // namespace
