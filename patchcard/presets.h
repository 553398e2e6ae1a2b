#pragma once

#include "base/error.h"
#include "params/param_set.h"
#include "patchcard/apply_card.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::patchcard {

// A preset name that names no preset; the text lists the names there are.
class UnknownPreset : public Error {
public:
    using Error::Error;
};

// A patch card shipped with the program. Its name is the file name without ".patchcard.json":
// lower-case words joined by hyphens ("deep-and-still"), so it reads the same in a file listing,
// on a command line and, through preset_title, in a menu.
struct Preset {
    std::string name;
    std::filesystem::path path;
};

// Where the program at `executable` finds its presets: the same place relative to the program in
// an installed tree (bin/ beside share/quorvane/presets) and in the build tree, whose programs
// sit one folder below the build's share/quorvane/presets.
std::filesystem::path presets_folder_of(const std::filesystem::path& executable);

// presets_folder_of the running program (/proc/self/exe). Throws Error when that cannot be read.
std::filesystem::path presets_folder();

// The presets in `folder`: every card file in it whose name ends in ".patchcard.json", sorted by
// name in byte order, so every listing gives the same order. A card file is a regular file (or a
// symbolic link to one in the same folder, never to one elsewhere) that does not begin as a WAV
// or other RIFF file: a take there would bring its own seed and ends. Throws Error naming the
// folder when it cannot be read.
std::vector<Preset> list_presets(const std::filesystem::path& folder);

// A preset applied to `current` as a loaded card is (apply_card.h), its file read as a card only:
// it never brings a seed or ends. Throws Error naming the file as a card load does; Cancelled
// when `cancel` is raised.
AppliedCard apply_preset(const ParamSet& current, const Preset& preset,
                         const std::atomic<bool>* cancel = nullptr);

// The preset called `name`. Throws UnknownPreset when there is none by that name.
Preset find_preset(const std::vector<Preset>& presets, std::string_view name);

// "deep-and-still" becomes "Deep and still": hyphens to spaces, the first letter capitalised.
std::string preset_title(std::string_view name);

// The names joined by ", ", for messages that list them.
std::string preset_names_text(const std::vector<Preset>& presets);

}  // namespace quorvane::patchcard
