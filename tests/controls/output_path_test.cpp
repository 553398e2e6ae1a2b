/*
 * Checks how the text of the output field becomes the path of a take, and the two text helpers
 * tested with it. The field is trimmed, then gets the chosen extension unless it already ends in a
 * known one; a field with nothing left after trimming is refused with an Error. Texts are UTF-8,
 * so white space can be several bytes long.
 */
#include "controls/output_path.h"
#include "controls/text_rules.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quorvane;

TEST(OutputPath, TrimsAndAppendsTheChosenExtensionUnlessItEndsInExactlyATakesExtension) {
    struct Case {
        std::string field;
        std::string path;            // ".wav" added, as by default
        std::string path_with_flac;  // ".flac" added, as when FLAC is chosen
    };
    // The ending must match in full and in lower case: "drone.WAV" and "drone.wave" get another
    // extension, and "wav" without its dot is just a name. A known extension wins over the chosen
    // one, so "drone.wav" stays as it is when FLAC is chosen.
    const std::vector<Case> cases = {
        {"drone", "drone.wav", "drone.flac"},
        {"  drone \t", "drone.wav", "drone.flac"},
        {"drone.wav", "drone.wav", "drone.wav"},
        {"drone.flac", "drone.flac", "drone.flac"},
        {"drone.WAV", "drone.WAV.wav", "drone.WAV.flac"},
        {"drone.FLAC", "drone.FLAC.wav", "drone.FLAC.flac"},
        {"drone.wave", "drone.wave.wav", "drone.wave.flac"},
        {"drone.fla", "drone.fla.wav", "drone.fla.flac"},
        {"drone.ogg", "drone.ogg", "drone.ogg"},
        {"drone.opus", "drone.opus", "drone.opus"},
        {"drone.mp3", "drone.mp3", "drone.mp3"},
        {"drone.OGG", "drone.OGG.wav", "drone.OGG.flac"},
        {"drone.oga", "drone.oga.wav", "drone.oga.flac"},
        {"takes/drone", "takes/drone.wav", "takes/drone.flac"},
        {".wav", ".wav", ".wav"},
        {".flac", ".flac", ".flac"},
        {"wav", "wav.wav", "wav.flac"},
        {"flac", "flac.wav", "flac.flac"},
        {"my drone", "my drone.wav", "my drone.flac"},
        {"\xc2\xa0"
         "drone\xe3\x80\x80",
         "drone.wav", "drone.flac"},  // no-break and ideographic spaces
        {"dr\xc3\xb6hne", "dr\xc3\xb6hne.wav", "dr\xc3\xb6hne.flac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controls::output_path_from_field(c.field), c.path) << c.field;
        // Naming .wav must give the same path as leaving the extension out.
        EXPECT_EQ(controls::output_path_from_field(c.field, controls::wav_extension), c.path);
        EXPECT_EQ(controls::output_path_from_field(c.field, controls::flac_extension),
                  c.path_with_flac)
            << c.field;
    }
}

TEST(OutputPath, NothingButWhiteSpaceNeedsAName) {
    for (const std::string field : {"", "   ", "\t\r\n", "\xe2\x80\xa8 "}) {
        // Caught by hand because the message is checked too; ADD_FAILURE reports a field that was
        // accepted without throwing.
        try {
            controls::output_path_from_field(field);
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
    // Only ASCII letters change; the two bytes of the accented letter pass through untouched.
    EXPECT_EQ(controls::upper_ascii("abc\xc3\xa9z1"), "ABC\xc3\xa9Z1");
}

}  // namespace
