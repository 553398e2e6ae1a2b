#include "patchcard/user_presets.h"

#include "base/error.h"
#include "controls/panel_params.h"
#include "patchcard/card_writer.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
namespace fs = std::filesystem;
using testing_support::read_file;

std::vector<std::string> names_of(const std::vector<patchcard::Preset>& presets) {
    std::vector<std::string> names;
    for (const patchcard::Preset& p : presets) names.push_back(p.name);
    return names;
}

// Sets an environment variable for the scope, or unsets it; puts back what was there.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentValue() {
        if (was_)
            ::setenv(name_, was_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> was_;
};

using UserPresets = testing_support::ScratchFolder;

// The folder is XDG_DATA_HOME's when that is an absolute path, otherwise under HOME; without
// either there is none, and the error says so.
TEST(UserPresetsFolder, FollowsXdgDataHomeAndFallsBackToHome) {
    struct Row {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string folder;  // empty: an error
    };
    const Row rows[] = {
        {"/data/me", "/home/me", "/data/me/quorvane/presets"},
        {std::nullopt, "/home/me", "/home/me/.local/share/quorvane/presets"},
        {"", "/home/me", "/home/me/.local/share/quorvane/presets"},
        {"relative/data", "/home/me", "/home/me/.local/share/quorvane/presets"},
        {std::nullopt, std::nullopt, ""},
        {"relative", "also-relative", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdg.value_or("(unset)") + " " + row.home.value_or("(unset)"));
        const EnvironmentValue xdg("XDG_DATA_HOME", row.xdg);
        const EnvironmentValue home("HOME", row.home);
        if (row.folder.empty()) {
            EXPECT_THROW(patchcard::user_presets_folder(), Error);
        } else {
            EXPECT_EQ(patchcard::user_presets_folder(), fs::path(row.folder));
        }
    }
}

// A typed name takes the shipped presets' form; anything that is no such name, a path or a
// hidden file's name above all, is refused with what a name may hold.
TEST(UserPresetNames, TypedNamesTakeThePresetsFormAndHostileOnesAreRefused) {
    const std::pair<const char*, const char*> taken[] = {
        {"my-drone", "my-drone"},         {"My Drone", "my-drone"},
        {"  deep_and  still ", "deep-and-still"}, {"drone 2", "drone-2"},
        {"LOUD", "loud"},
    };
    for (const auto& [typed, name] : taken) EXPECT_EQ(patchcard::user_preset_name(typed), name);
    const std::string refused[] = {"",        "   ",         "../crushed",  "a/b",   ".hidden",
                                   "-rf",     "x-",          "a--b",        "café",  "a\nb",
                                   "mine.patchcard.json",    "tab\x01",     std::string(65, 'a')};
    for (const std::string& typed : refused) {
        SCOPED_TRACE(typed);
        try {
            patchcard::user_preset_name(typed);
            ADD_FAILURE() << "taken";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("letters a to z, digits and single hyphens"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(patchcard::user_preset_name(std::string(64, 'a')), std::string(64, 'a'));
}

// Saved into a folder made on the way, a preset is the writer's card byte for byte, listed after
// the shipped ones and found by its name; saved again it is replaced. A shipped preset's name is
// refused, and a card of that name put there by hand is hidden behind the shipped one, never
// listed as the user's; a card whose file name is no preset name is not a preset.
TEST_F(UserPresets, SavedCardsAreListedAfterTheShippedOnes) {
    const fs::path shipped = folder_ / "shipped";
    const fs::path yours = folder_ / "data" / "quorvane" / "presets";
    fs::create_directories(shipped);
    ParamSet params = controls::panel_start_params();
    for (const char* name : {"crushed", "deep-and-still"})
        patchcard::save_patch_card(params, (shipped / (std::string(name) + ".patchcard.json")).string());
    EXPECT_TRUE(patchcard::list_all_presets(shipped, yours).yours.empty());  // not there yet

    const std::vector<patchcard::Preset> shipped_presets = patchcard::list_presets(shipped);
    params.set(PatchKey::base_frequency, 110);
    const fs::path saved = patchcard::save_user_preset(params, "My Drone", yours, shipped_presets);
    EXPECT_EQ(saved, yours / "my-drone.patchcard.json");
    EXPECT_EQ(read_file(saved), patchcard::patch_card_text(params));
    params.set(PatchKey::base_frequency, 220);
    patchcard::save_user_preset(params, "my-drone", yours, shipped_presets);
    EXPECT_EQ(read_file(saved), patchcard::patch_card_text(params));
    patchcard::save_user_preset(params, "a-first", yours, shipped_presets);

    try {
        patchcard::save_user_preset(params, "Crushed", yours, shipped_presets);
        ADD_FAILURE() << "a shipped preset's name was taken";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'crushed' is the name of a shipped preset: give yours another name");
    }
    patchcard::save_patch_card(params, (yours / "crushed.patchcard.json").string());  // by hand
    patchcard::save_patch_card(params, (yours / "Not A Name.patchcard.json").string());

    const patchcard::PresetLists lists = patchcard::list_all_presets(shipped, yours);
    EXPECT_EQ(names_of(lists.shipped), (std::vector<std::string>{"crushed", "deep-and-still"}));
    EXPECT_EQ(names_of(lists.yours), (std::vector<std::string>{"a-first", "my-drone"}));
    EXPECT_EQ(names_of(lists.hidden), std::vector<std::string>{"crushed"});
    EXPECT_EQ(patchcard::find_any_preset(lists, "crushed").path, shipped / "crushed.patchcard.json");
    EXPECT_EQ(patchcard::find_any_preset(lists, "my-drone").path, saved);
    try {
        patchcard::find_any_preset(lists, "../my-drone");
        ADD_FAILURE() << "a path was taken for a name";
    } catch (const patchcard::UnknownPreset& e) {
        EXPECT_EQ(std::string(e.what()), "unknown preset '../my-drone'; the presets are: crushed, "
                                         "deep-and-still; yours: a-first, my-drone");
    }
}

// A folder in the way of the user's presets is an error that names it; nothing is written.
TEST_F(UserPresets, AFolderThatCannotBeMadeIsNamed) {
    std::ofstream(folder_ / "data") << "a file, not a folder";
    try {
        patchcard::save_user_preset(controls::panel_start_params(), "mine",
                                    folder_ / "data" / "quorvane" / "presets", {});
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot make the folder for your presets"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
