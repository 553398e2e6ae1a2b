#pragma once

#include "params/param_set.h"
#include "patchcard/presets.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::patchcard {

// The user's own presets: ordinary patch cards, as "Save Patch Card" writes them, kept in a
// folder of the user's data, the only thing the program keeps between runs. They come after the
// shipped presets wherever presets are listed, marked as the user's. A shipped preset's name is
// the shipped preset's: a card of the user's by that name (put there by hand; the panel saves
// none) is not listed among the user's presets, and the name loads the shipped card, so that
// what a script's --preset NAME loads never changes under it. It is told apart as hidden.

// $XDG_DATA_HOME/quorvane/presets, or ~/.local/share/quorvane/presets where XDG_DATA_HOME is
// unset, empty or not an absolute path. Throws Error when neither it nor HOME names a folder.
// Nothing is made here: the folder is made when the first preset is saved.
std::filesystem::path user_presets_folder();

// The name of a user's preset typed as `typed`, in the form the shipped presets' names have:
// blanks around it dropped, letters lower-cased, each run of spaces or underscores a hyphen
// ("My Drone" is "my-drone"). Letters a to z, digits and single hyphens between them, at most 64
// characters; anything else (empty, a slash, a dot, a leading hyphen, a letter outside a to z, a
// control character) throws Error saying what a name may hold.
std::string user_preset_name(std::string_view typed);

// The presets there are: the shipped ones in their folder's order, then the user's (only card
// files whose names are already in the form user_preset_name gives), and the user's cards that a
// shipped preset's name hides.
struct PresetLists {
    std::vector<Preset> shipped;
    std::vector<Preset> yours;
    std::vector<Preset> hidden;
};

// Lists both folders. A user's folder that does not exist yet holds no presets; one that cannot be
// read throws Error naming it, as a shipped folder that cannot be read does (an empty path: none).
PresetLists list_all_presets(const std::filesystem::path& shipped,
                             const std::filesystem::path& yours);

// The preset called `name`: a shipped one first, then one of the user's. Throws UnknownPreset
// listing both groups when there is none by that name.
Preset find_any_preset(const PresetLists& presets, std::string_view name);

// Writes `params` as the user's preset `name` (as user_preset_name gives it) into `folder`, made
// with its parents when missing; a preset of the user's by that name is replaced once the new card
// is complete. Refuses, throwing Error, a name that is a shipped preset's. Returns the card's
// path.
std::filesystem::path save_user_preset(const ParamSet& params, const std::string& name,
                                       const std::filesystem::path& folder,
                                       const std::vector<Preset>& shipped);

}  // namespace quorvane::patchcard
