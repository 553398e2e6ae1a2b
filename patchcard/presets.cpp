/*
 * Finds the presets folder from the running program's own path, lists the cards in it and looks
 * one up by name. The listing reads the folder into a plain vector, and the lookup searches that
 * vector. Nothing is cached, so a lookup knows only the files found when its list was made.
 */
#include "patchcard/presets.h"

#include "params/excerpt.h"
#include "patchcard/card_format.h"

#include <algorithm>
#include <system_error>

namespace quorvane::patchcard {

namespace fs = std::filesystem;

// Works on the path's text alone and never touches the disk: a ".." is folded away without asking
// whether the folder exists.
fs::path presets_folder_of(const fs::path& executable) {
    // QUORVANE_PRESETS_FROM_BINDIR: the install's presets folder relative to its programs' folder,
    // set by the build from the install directories.
    return (executable.parent_path() / QUORVANE_PRESETS_FROM_BINDIR).lexically_normal();
}

fs::path presets_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw Error("cannot find the running program to find its presets: " + error.message());
    return presets_folder_of(self);
}

std::vector<Preset> list_presets(const fs::path& folder) {
    std::vector<Preset> presets;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that cannot be opened leaves the iterator at its end, so without this check it
    // would pass for an empty folder.
    if (error)
        throw Error("cannot read the presets folder \"" + folder.string() + "\": " + error.message());
    for (const fs::directory_entry& entry : entries) {
        const std::string file = entry.path().filename().string();
        // A file named just ".patchcard.json" is passed over, since its preset name would be
        // empty.
        if (file.size() <= card_extension.size() || !file.ends_with(card_extension)) continue;
        // An entry whose type cannot be read counts as not regular and is skipped.
        if (!entry.is_regular_file(error)) continue;
        presets.push_back({file.substr(0, file.size() - card_extension.size()), entry.path()});
    }
    std::sort(presets.begin(), presets.end(),
              [](const Preset& a, const Preset& b) { return a.name < b.name; });
    return presets;
}

std::string preset_names_text(const std::vector<Preset>& presets) {
    std::string text;
    for (const Preset& p : presets) text += (text.empty() ? "" : ", ") + p.name;
    return text;
}

Preset find_preset(const std::vector<Preset>& presets, std::string_view name) {
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const Preset& p) { return p.name == name; });
    if (found != presets.end()) return *found;
    const std::string unknown = "unknown preset '" + excerpt(name) + "'";
    if (presets.empty()) throw UnknownPreset(unknown + "; there are no presets");
    throw UnknownPreset(unknown + "; the presets are: " + preset_names_text(presets));
}

std::string preset_title(std::string_view name) {
    std::string title(name);
    std::replace(title.begin(), title.end(), '-', ' ');
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = char(title[0] - 'a' + 'A');
    return title;
}

}  // namespace quorvane::patchcard
