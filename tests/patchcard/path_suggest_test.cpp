/*
 * Checks a table of typed file names, each against the exact card path that should be suggested
 * for it.
 */
#include "patchcard/path_suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PathSuggest, FromTheFileNameField) {
    struct Case {
        std::string field;
        std::string suggested;
    };
    // Only the last extension of the last path component is replaced: "take.2.wav" keeps ".2", the
    // dot in "takes.old" is left alone, and a leading dot starts no extension. Outer blanks are
    // dropped, so a field of blanks gives the same default as an empty one.
    const std::vector<Case> cases = {
        {"drone.wav", "drone.patchcard.json"},
        {"drone", "drone.patchcard.json"},
        {"take.2.wav", "take.2.patchcard.json"},
        {"drone.patchcard.json", "drone.patchcard.patchcard.json"},
        {".hidden", ".hidden.patchcard.json"},
        {"..", "...patchcard.json"},
        {"takes.old/drone", "takes.old/drone.patchcard.json"},
        {"takes.old/.hidden", "takes.old/.hidden.patchcard.json"},
        {"takes/drone.wav", "takes/drone.patchcard.json"},
        {"drone.", "drone.patchcard.json"},
        {"  drone.wav \t", "drone.patchcard.json"},
        {"", "quorvane_patch.patchcard.json"},
        {"    ", "quorvane_patch.patchcard.json"},
        {"a\\b.wav", "a\\b.patchcard.json"},  // a backslash is no separator here
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the quotes make
        // blanks in the field visible.
        EXPECT_EQ(quorvane::patchcard::patch_card_path_suggest(c.field), c.suggested)
            << "'" << c.field << "'";
    }
}

}  // namespace
