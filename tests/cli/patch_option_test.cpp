// quorvane-render's --patch as a user meets its failures, and the patch keys its --help lists.

#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvane::testing_support::read_file;
using Outcome = quorvane::testing_support::ProgramOutcome;

class PatchOption : public quorvane::testing_support::ScratchFolder {
protected:
    Outcome run(std::vector<std::string> args) const {
        args.insert(args.begin(), QUORVANE_RENDER);
        return quorvane::testing_support::run_program(std::move(args), folder_);
    }
};

// What the card reader refuses reaches the user as one line naming the file and the reason; no
// render, no card written.
TEST_F(PatchOption, CardsTheReaderRefusesSayWhy) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {R"({"base_frequency" 80})", "not valid JSON: Missing a colon after a name of object "
                                     "member. (line 1, column 19)"},
        {"\xef\xbb\xbf{\"base_frequency\": 80}", "the file starts with a byte-order mark"},
        {"{\"base_frequency\": 80\0}"s, "not valid JSON: a NUL byte (line 1, column 22)"},
        {"{\"base_frequency\": 80, \"x\": \"\xc3\x28\"}", "invalid UTF-8"},
    };
    for (const Case& c : cases) {
        std::ofstream(folder_ / "card.json", std::ios::binary) << c.bytes;
        const Outcome o = run({"--patch", "card.json", "--save-patch", "out.json", "out.wav"});
        EXPECT_EQ(o.status, 1) << c.reason;
        EXPECT_TRUE(o.err.starts_with("quorvane-render: Could not load patch card. \"card.json\": " +
                                      c.reason))
            << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(names(), std::vector<std::string>{"card.json"});
    }
    // Too large: refused after 64 MiB, not read to an end that never comes.
    const Outcome o = run({"--patch", "/dev/zero", "out.wav"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quorvane-render: Could not load patch card. \"/dev/zero\" is too large for a "
                     "patch card (over 64 MiB)\n");
    EXPECT_EQ(names(), std::vector<std::string>{"card.json"});
}

// Every key a card holds is listed in --help, for --set.
TEST_F(PatchOption, HelpListsEveryPatchKey) {
    const Outcome o = run({"--help"});
    ASSERT_EQ(o.status, 0);
    const std::string::size_type list = o.out.find("Patch keys:");
    ASSERT_NE(list, std::string::npos) << o.out;
    const std::string listed = o.out.substr(list, o.out.find("\n\n", list) - list) + " ";

    std::set<std::string> words;
    std::istringstream listed_words(listed);
    for (std::string word; listed_words >> word;) words.insert(word);

    const std::string card = read_file(TEST_DATA_DIR "/default.patchcard.json");
    // Each line of the card names one key, as   "name": value
    std::size_t keys = 0;
    std::istringstream lines(card);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type open = line.find('"');
        const std::string::size_type close = line.find("\":", open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        if (name.starts_with("__")) continue;  // the card's own mark, no patch key
        ++keys;
        EXPECT_TRUE(words.contains(name)) << name << "\n" << listed;
    }
    EXPECT_EQ(keys, 18u) << "the default card holds the eighteen keys";
}

// The keys of the default card, in the card's order; each of its lines names one, as
//   "name": value
std::vector<std::string> default_card_keys() {
    const std::string card = read_file(TEST_DATA_DIR "/default.patchcard.json");
    std::vector<std::string> keys;
    std::istringstream lines(card);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type open = line.find('"');
        const std::string::size_type close = line.find("\":", open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        if (name.starts_with("__")) continue;  // the card's own mark, no patch key
        keys.push_back(name);
    }
    return keys;
}

// The paragraph of --help that lists the patch keys.
std::string listed_keys(const std::string& help) {
    const std::string::size_type list = help.find("Patch keys:");
    if (list == std::string::npos) return {};
    return help.substr(list, help.find("\n\n", list) - list);
}

// The keys are listed in the card's order, in lines no wider than the rest of the help, the lines
// after the first indented by two.
TEST_F(PatchOption, HelpListsTheKeysInCardOrderWithinTheHelpsWidth) {
    const Outcome o = run({"--help"});
    ASSERT_EQ(o.status, 0);
    std::istringstream help_lines(o.out);
    for (std::string line; std::getline(help_lines, line);) EXPECT_LE(line.size(), 96u) << line;

    std::istringstream listed(listed_keys(o.out));
    std::vector<std::string> words;
    std::string line;
    for (bool first = true; std::getline(listed, line); first = false) {
        EXPECT_EQ(line.starts_with("  "), !first) << line;
        std::istringstream line_words(line);
        for (std::string word; line_words >> word;) words.push_back(word);
    }
    std::vector<std::string> expected = {"Patch", "keys:"};
    for (const std::string& key : default_card_keys()) expected.push_back(key);
    EXPECT_EQ(words, expected);
}

}  // namespace
