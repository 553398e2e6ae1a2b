#include "kernels/simd_path.h"
#include "render_support.h"
#include "support/program_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quorvane {
namespace {

// A status of -1 means the probe did not start or did not exit normally, for example when a signal
// ended it.
struct ProbeRun {
    int status = -1;
    std::string out;  // the path's name, a line, then the samples
    std::string err;
};

// Runs simd_probe with QUORVANE_SIMD set to `path`.
ProbeRun run_probe(const std::string& path) {
    test::ScratchFolder folder;
    const std::string out = folder.file("out"), err = folder.file("err");
    // The forced value goes in first and an inherited QUORVANE_SIMD is left out below, so the
    // child sees exactly one setting.
    std::vector<std::string> env{"QUORVANE_SIMD=" + path};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("QUORVANE_SIMD=", 0) != 0) env.emplace_back(*e);
    // The pointers refer into the strings of env, so they are gathered only once env has stopped
    // growing; a reallocation could leave them dangling. The closing null marks the end of the
    // list.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> command = testing_support::program_command(SIMD_PROBE);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are the child's standard output and error. With files in place of pipes,
    // the child cannot block on a full pipe while the parent waits for it.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProbeRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto contents = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Read after the wait, when the output is complete, and before the return destroys the folder.
    run.out = contents(out);
    run.err = contents(err);
    return run;
}

// The same seed gives the same samples on every processor: each path this one has, forced in turn,
// renders the same patches to the very same 64-bit samples.
TEST(SimdPaths, EveryPathRendersTheSameSamples) {
    const std::vector<const SimdPath*> paths = simd_paths_available();
    ASSERT_GE(paths.size(), 1u);
    // With one path there is nothing to compare it with.
    if (paths.size() < 2) GTEST_SKIP() << "this processor has only the " << paths[0]->name << " path";
    std::string reference;
    for (const SimdPath* path : paths) {
        SCOPED_TRACE(path->name);
        const ProbeRun run = run_probe(path->name);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string name = std::string(path->name) + "\n";
        ASSERT_EQ(run.out.substr(0, name.size()), name);
        const std::string samples = run.out.substr(name.size());
        // 1.2 million samples and 60000 more; then the stereo takes: a minute at 44100 Hz and
        // 1.2 million frames, two samples each.
        ASSERT_EQ(samples.size(), (1200000u + 60000u + 2 * (2646000u + 1200000u)) * sizeof(double));
        if (reference.empty())
            reference = samples;
        else
            EXPECT_TRUE(samples == reference) << "samples differ from " << paths.front()->name;
    }
}

// The probe turns the Error into its message on standard error and exit status 1, which also tells
// a refusal from a crash, reported as -1.
TEST(SimdPaths, AnUnknownPathIsRefusedWithTheChoices) {
    const ProbeRun run = run_probe("sse9");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("QUORVANE_SIMD must be scalar, avx2 or avx512"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace quorvane
