/*
 * Checks the text the card writer produces and how that text reaches the disk. The text tests
 * compare whole strings, because the form of numbers, escapes and indents is part of what is
 * promised. The file tests run in a scratch folder and list its names afterwards, to show that
 * nothing is left beside the card. Saving stages the new text next to the target and then renames
 * it into place, so a save that fails must leave the old content as it was.
 */
#include "patchcard/card_writer.h"

#include "base/error.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

using testing_support::read_file;
using TempFolder = testing_support::ScratchFolder;

TEST(CardWriter, DefaultSetGivesTheDefaultCard) {
    const std::string expected = read_file(TEST_DATA_DIR "/default.patchcard.json");
    // Pins the expected file itself, so that a copy with converted line ends fails here and not in
    // a puzzling comparison below.
    ASSERT_EQ(expected.size(), 455u);
    EXPECT_EQ(patchcard::patch_card_text(ParamSet{}), expected);

    const std::string crlf = patchcard::patch_card_text(ParamSet{}, "\r\n");
    // The card has 21 lines, 19 members and two braces, and so 20 line breaks. Each grows by one
    // byte: 455 + 20 = 475. No break follows the closing brace.
    EXPECT_EQ(crlf.size(), 475u);
    EXPECT_EQ(crlf.substr(0, 5), "{\r\n  ");
    EXPECT_EQ(crlf.back(), '}');
}

TEST(CardWriter, OddValuesInTheirJsonForm) {
    struct Case {
        Value value;
        std::string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {Value("MED"), R"("MED")"},
        {Value(""), R"("")"},
        {Value("\"\\/\b\f\n\r\t"), R"("\"\\/\b\f\n\r\t")"},
        {Value(std::string("\x00\x01\x1f", 3)), R"("\u0000\u0001\u001f")"},
        {Value("\x7f"), R"("\u007f")"},
        {Value("caf\xc3\xa9 \xe2\x82\xac"), R"("caf\u00e9 \u20ac")"},
        {Value("\xef\xbf\xbf"), R"("\uffff")"},
        {Value("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")"},  // beyond the BMP: a surrogate pair
        {Value("\xf4\x8f\xbf\xbf"), R"("\udbff\udfff")"},
        {Value("\xed\xb0\x80"), R"("\udc00")"},  // a lone surrogate a card carried in
        {Value("a\xff"
               "b"),
         R"("a\u00ffb")"},                                   // a stray byte stands for itself
        {Value("\xed\xa0\x80"), R"("\u00ed\u00a0\u0080")"},  // so does a lone high surrogate's
        {Value(0), "0"},
        {Value(-7), "-7"},
        {Value(WholeNumber::parse("-123456789012345678901234567890")),
         "-123456789012345678901234567890"},
        {Value(WholeNumber::parse("-0")), "0"},
        {Value(16.0), "16.0"},
        {Value(0.1), "0.1"},
        {Value(-0.0), "-0.0"},
        {Value(1e20), "1e+20"},
        {Value(1e16), "1e+16"},
        {Value(1e15), "1000000000000000.0"},
        {Value(0.0001), "0.0001"},
        {Value(1e-5), "1e-05"},
        {Value(1.5e300), "1.5e+300"},
        {Value(5e-324), "5e-324"},
        {Value(nan), "NaN"},
        {Value(inf), "Infinity"},
        {Value(-inf), "-Infinity"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value{}, "null"},
        {Value(ValueList{}), "[]"},
        {Value(ValueMembers{}), "{}"},
        {Value(ValueList{Value(1), Value("a")}), "[\n  1,\n  \"a\"\n]"},
        {Value(ValueMembers{{"k\xc3\xa9", Value(ValueList{Value(ValueList{}),
                                                          Value(ValueMembers{{"x", Value{}}})})}}),
         "{\n  \"k\\u00e9\": [\n    [],\n    {\n      \"x\": null\n    }\n  ]\n}"},
    };
    for (const Case& c : cases) EXPECT_EQ(patchcard::card_json_text(c.value), c.text);
}

TEST(CardWriter, NestedValuesInACardAreIndentedByTheirDepth) {
    ParamSet params;
    // The bit-crush value may be a list, which makes it the way to get nesting into a card. It is
    // already one level deep, so its items are indented by four spaces.
    params.set(PatchKey::bit_depth,
               Value(ValueList{Value(1), Value(ValueMembers{{"a", Value(ValueList{})}})}));
    const std::string card = patchcard::patch_card_text(params);
    EXPECT_NE(card.find("  \"bit_depth\": [\n    1,\n    {\n      \"a\": []\n    }\n  ],\n"
                        "  \"__quorvane__\": \"patchcard_v1\"\n}"),
              std::string::npos)
        << card;
    EXPECT_EQ(card.find(" \n"), std::string::npos) << "a line ends in a space";
    // A byte of 0x80 or more is negative where char is signed and fails the first half of the
    // test; where char is unsigned it fails the second.
    for (char c : card) EXPECT_TRUE(c >= 0x0a && c < 0x7f) << "not plain ASCII: " << int(c);
}

TEST_F(TempFolder, SaveWritesTheCardWithNormalPermissionsAndNoTemporaryFile) {
    const fs::path path = folder_ / "drone.patchcard.json";
    // A file is already there, so the save has to replace it and not just create it.
    std::ofstream(path) << "old contents";
    patchcard::save_patch_card(ParamSet{}, path.string());
    EXPECT_EQ(read_file(path), patchcard::patch_card_text(ParamSet{}));
    EXPECT_EQ(names(), std::vector<std::string>{"drone.patchcard.json"});

    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The card gets the mode of any newly created file: with a mask of 022 that is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(TempFolder, FailedSaveLeavesTheOldFileAndNothingElse) {
    // The target is a folder: the card can be written beside it but not renamed over it.
    const fs::path taken = folder_ / "card.json";
    fs::create_directory(taken);
    std::ofstream(taken / "inside") << "keep";
    EXPECT_THROW(patchcard::save_patch_card(ParamSet{}, taken.string()), Error);
    EXPECT_EQ(read_file(taken / "inside"), "keep");
    // The folder is still the only name, so the staged file was removed after the failed rename.
    EXPECT_EQ(names(), std::vector<std::string>{"card.json"});

    try {
        patchcard::save_patch_card(ParamSet{}, (folder_ / "missing" / "x.json").string());
        FAIL() << "saved into a missing folder";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
        // The message has to name the file the user asked for as well as the system's reason.
        EXPECT_NE(std::string(e.what()).find("x.json"), std::string::npos) << e.what();
    }
    EXPECT_THROW(patchcard::save_patch_card(ParamSet{}, ""), Error);
}

TEST_F(TempFolder, StagedFileTakesItsPlaceOnlyWhenCommitted) {
    const fs::path path = folder_ / "a.json";
    std::ofstream(path) << "old";
    {
        // Leaving this scope without commit() drops the new text: the target stays old and the
        // staged file goes.
        patchcard::StagedFile staged(path.string(), "new");
        EXPECT_EQ(read_file(path), "old");
    }
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"a.json"});

    patchcard::StagedFile staged(path.string(), "new");
    // The staged object is still alive when the names are listed below, so it is the commit and
    // not the destructor that clears the extra name.
    staged.commit();
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

}  // namespace
