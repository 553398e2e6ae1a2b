/*
 * Checks how the text of the output field becomes a file path, along with the trimming and
 * upper-casing helpers. White space is recognised as UTF-8 sequences, and a field with nothing
 * else in it is an error.
 */
#include "controls/output_path.h"
#include "controls/text_rules.h"

#include "params/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quorvane;

TEST(OutputPath, TrimsAndAppendsWavUnlessItEndsInExactlyWav) {
    struct Case {
        std::string field;
        std::string path;
    };
    // The suffix test is case-sensitive and looks at the end of the trimmed text only, so
    // "drone.WAV" gains a second suffix while a bare ".wav" is accepted as it is.
    const std::vector<Case> cases = {
        {"drone", "drone.wav"},
        {"  drone \t", "drone.wav"},
        {"drone.wav", "drone.wav"},
        {"drone.WAV", "drone.WAV.wav"},
        {"drone.wave", "drone.wave.wav"},
        {"takes/drone", "takes/drone.wav"},
        {".wav", ".wav"},
        {"wav", "wav.wav"},
        {"my drone", "my drone.wav"},
        {"\xc2\xa0"
         "drone\xe3\x80\x80",
         "drone.wav"},  // no-break and ideographic spaces
        {"dr\xc3\xb6hne", "dr\xc3\xb6hne.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controls::output_path_from_field(c.field), c.path) << c.field;
}

TEST(OutputPath, NothingButWhiteSpaceNeedsAName) {
    for (const std::string field : {"", "   ", "\t\r\n", "\xe2\x80\xa8 "}) {
        try {
            controls::output_path_from_field(field);
            // Reached only if the call did not throw.
            ADD_FAILURE() << "accepted '" << field << "'";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Even drones need names...");
        }
    }
}

TEST(TextRules, TrimLeavesInnerWhiteSpaceAndOtherBytes) {
    EXPECT_EQ(controls::trim_white_space(" a b "), "a b");
    // A lone lead byte of a white-space character is not white space.
    EXPECT_EQ(controls::trim_white_space("x\xe3\x80"), "x\xe3\x80");
    // Only the letters a to z change; the two bytes of the accented letter pass through, which
    // keeps the UTF-8 intact.
    EXPECT_EQ(controls::upper_ascii("abc\xc3\xa9z1"), "ABC\xc3\xa9Z1");
}

}  // namespace
