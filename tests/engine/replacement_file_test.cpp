/*
 * Exercises replacing a file as a whole: new bytes are written through a ReplacementFile and take
 * the target's place at commit. The tests work in a scratch folder, first laying out files, links
 * or pipes, then writing, and finally comparing both the target's content and the folder's list of
 * names, so a stray temporary file fails them as surely as wrong bytes. Refusals are expected as
 * an Error from the constructor, before write_all or commit is reached. The last test asks only
 * whether two paths lead to one target.
 */
#include "files/replacement_file.h"
#include "base/error.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorvane {
namespace {

class ReplacementFileTest : public testing_support::ScratchFolder {
protected:
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller's next line.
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
        // The inner scope ends this object without a commit, so its destruction has to discard the
        // new bytes.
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
    // 0600 is narrower than the 0644 a new file commonly gets, so a replacement that took default
    // permissions would show.
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("real.json", link);

    replace(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ReplacementFileTest, ALongLegalNameCanBeWritten) {
    // 250 + 4 = 254 bytes, just under the usual limit of 255, so a temporary name made by
    // lengthening this one would not fit.
    const fs::path target = folder_ / (std::string(250, 'n') + ".wav");
    replace(target, "x");
    EXPECT_EQ(get(target), "x");
}

TEST_F(ReplacementFileTest, TargetsThatCannotBeReplacedAreRefusedBeforeAnythingIsWritten) {
    fs::create_directory(folder_ / "taken.wav");
    ASSERT_EQ(::mkfifo((folder_ / "pipe.wav").c_str(), 0600), 0);
    fs::create_symlink("pipe.wav", folder_ / "to-pipe.wav");
    fs::create_symlink("loop-b", folder_ / "loop-a");
    fs::create_symlink("loop-a", folder_ / "loop-b");
    const std::vector<std::string> before = names();
    // Each row pairs a path with a part of the message it must give. The missing folder has two
    // rows because one message must hold both parts. The name of 252 + 4 = 256 bytes is one over
    // the usual limit.
    const std::pair<fs::path, std::string> rows[] = {
        {folder_ / "missing" / "a.wav", "No such file or directory"},
        {folder_ / "missing" / "a.wav", "/missing\" is missing"},
        {folder_ / "taken.wav", "it is a folder"},
        {folder_ / "pipe.wav", "it is a named pipe; only a regular file is replaced"},
        {folder_ / "to-pipe.wav", "it is a named pipe"},
        {"/dev/null", "it is a device"},
        {folder_ / (std::string(252, 'n') + ".wav"), "File name too long"},
        {folder_ / "loop-a", "Too many levels of symbolic links"},
    };
    for (const auto& [path, reason] : rows) {
        try {
            ReplacementFile f(path.string());
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            const std::string text = e.what();
            // The message must quote the path as the caller gave it, even where a link leads
            // elsewhere.
            EXPECT_NE(text.find("\"" + path.string() + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(fs::is_fifo(folder_ / "pipe.wav"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ReplacementFileTest, ADanglingLinkHasItsTargetCreated) {
    fs::create_directory(folder_ / "d");
    fs::create_symlink("d/new.wav", folder_ / "link.wav");
    replace(folder_ / "link.wav", "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.wav"));
    EXPECT_EQ(get(folder_ / "d" / "new.wav"), "new");

    // The link's target lies in a folder that does not exist; only the last part of a path may be
    // created.
    fs::create_symlink("gone/new.wav", folder_ / "lost.wav");
    try {
        ReplacementFile f((folder_ / "lost.wav").string());
        ADD_FAILURE() << "a link into a missing folder was taken";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("gone\" is missing"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_symlink(folder_ / "lost.wav"));
}

TEST_F(ReplacementFileTest, AKilledWriterLeavesNothingBehind) {
    // An unnamed file vanishes with its last descriptor, even after SIGKILL, which lets no
    // destructor run. The probe skips file systems that lack such files.
    const int probe = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
    ::close(probe);
    put(folder_ / "drone.wav", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        ReplacementFile f((folder_ / "drone.wav").string());
        f.write_all("new", 3);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names(), std::vector<std::string>{"drone.wav"});
    EXPECT_EQ(get(folder_ / "drone.wav"), "old");
}

// A user's files named as the program's temporary files are would look like leftovers of a killed
// writer to a test of name and lock alone: unlocked, of the user's own, of any mode. They are no
// leftovers of ours and stay, through any number of writes beside them.
TEST_F(ReplacementFileTest, AUsersFilesNamedLikeOursStay) {
    const std::pair<std::string, mode_t> files[] = {
        {".quorvane-0123456789abcdef", 0644}, {".quorvane-0000000000000000", 0},
        {".quorvane-ffffffffffffffff", 0600}};
    for (const auto& [name, mode] : files) {
        // Written before the chmod, since mode 0 would bar an ordinary user from opening the file
        // afterwards.
        put(folder_ / name, "mine");
        ASSERT_EQ(::chmod((folder_ / name).c_str(), mode), 0);
    }
    replace(folder_ / "drone.wav", "new");
    replace(folder_ / ".quorvane-0123456789abcdef", "saved there on purpose");
    EXPECT_EQ(names(), (std::vector<std::string>{".quorvane-0000000000000000",
                                                 ".quorvane-0123456789abcdef",
                                                 ".quorvane-ffffffffffffffff", "drone.wav"}));
    EXPECT_EQ(get(folder_ / ".quorvane-0123456789abcdef"), "saved there on purpose");
    replace(folder_ / "drone.wav", "again");
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(ReplacementFileTest, TwoNamesForOneTarget) {
    fs::create_symlink("real.wav", folder_ / "link.wav");
    const std::string dir = folder_.string();
    EXPECT_TRUE(same_replacement_target(dir + "/real.wav", dir + "/link.wav"));
    // Nothing named x exists here, nor does real.wav, so the answer cannot come from comparing
    // existing files.
    EXPECT_TRUE(same_replacement_target(dir + "/real.wav", dir + "/./x/../real.wav"));
    EXPECT_FALSE(same_replacement_target(dir + "/real.wav", dir + "/real.json"));
}

}  // namespace
}  // namespace quorvane
