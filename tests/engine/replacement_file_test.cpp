#include "files/replacement_file.h"
#include "params/error.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorvane {
namespace {

class ReplacementFileTest : public testing_support::ScratchFolder {
protected:
    static void put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string get(const fs::path& p) { return testing_support::read_file(p); }
    static void replace(const fs::path& p, const std::string& text) {
        ReplacementFile f(p.string());
        f.write_all(text.data(), text.size());
        f.commit();
    }
};

TEST_F(ReplacementFileTest, NothingAppearsUntilCommitAndAnAbandonedFileLeavesTheOldOne) {
    const fs::path target = folder_ / "drone.wav";
    put(target, "old");
    {
        ReplacementFile f(target.string());
        f.write_all("new", 3);
        EXPECT_EQ(get(target), "old");
    }
    EXPECT_EQ(get(target), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"drone.wav"});

    replace(target, "new");
    EXPECT_EQ(get(target), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"drone.wav"});
}

TEST_F(ReplacementFileTest, KeepsTheModeOfAReplacedFileAndFollowsALink) {
    const fs::path real = folder_ / "real.json";
    const fs::path link = folder_ / "link.json";
    put(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("real.json", link);

    replace(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ReplacementFileTest, ALongLegalNameCanBeWritten) {
    const fs::path target = folder_ / (std::string(250, 'n') + ".wav");
    replace(target, "x");
    EXPECT_EQ(get(target), "x");
}

TEST_F(ReplacementFileTest, FailuresNameThePathAndTheReason) {
    const std::pair<fs::path, std::string> rows[] = {
        {folder_ / "missing" / "a.wav", "No such file or directory"},
    };
    for (const auto& [path, reason] : rows) {
        try {
            ReplacementFile f(path.string());
            FAIL() << path;
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("\"" + path.string() + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }
    // A folder where the file should be: found at the rename, and nothing is left behind.
    fs::create_directory(folder_ / "taken.wav");
    ReplacementFile f((folder_ / "taken.wav").string());
    EXPECT_THROW(f.commit(), Error);
    EXPECT_EQ(names(), std::vector<std::string>{"taken.wav"});
}

}  // namespace
}  // namespace quorvane
