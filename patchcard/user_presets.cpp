/*
 * Keeps the user's own presets next to the shipped ones: where they live, what they may be called,
 * how both are listed, found and saved. A shipped name wins throughout: saving under it is
 * refused, a user's file that has it is listed as hidden, and a search looks through the shipped
 * presets first. The name rule is applied on saving and again on listing, since files can reach
 * the folder by other ways.
 */
#include "patchcard/user_presets.h"

#include "base/excerpt.h"
#include "base/number_text.h"
#include "patchcard/card_format.h"
#include "patchcard/card_writer.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace quorvane::patchcard {

namespace fs = std::filesystem;

namespace {

// name_rule states this limit and the permitted characters in words, so a change here or in
// is_preset_name has to be made there too.
constexpr std::size_t longest_name = 64;

constexpr std::string_view name_rule =
    "a preset's name is letters a to z, digits and single hyphens between them, at most 64 "
    "characters, like deep-and-still";

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The name becomes a file name, and with neither '/' nor '.' permitted it stays a single component
// inside the presets folder.
bool is_preset_name(std::string_view name) {
    if (name.empty() || name.size() > longest_name) return false;
    if (name.front() == '-' || name.back() == '-') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-') {
            // i is at least 1 here, because a leading hyphen was refused above.
            if (name[i - 1] == '-') return false;
        } else if (!is_name_char(name[i])) {
            return false;
        }
    }
    return true;
}

bool has_name(const std::vector<Preset>& presets, std::string_view name) {
    return std::any_of(presets.begin(), presets.end(),
                       [&](const Preset& p) { return p.name == name; });
}

}  // namespace

fs::path user_presets_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // An empty or relative value counts as unset and HOME is used: /home/user gives
    // /home/user/.local/share/quorvane/presets.
    if (data != nullptr && fs::path(data).is_absolute()) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || !fs::path(home).is_absolute())
            throw Error("cannot find the folder for your presets: neither XDG_DATA_HOME nor HOME "
                        "names one");
        base = fs::path(home) / ".local" / "share";
    }
    return base / "quorvane" / "presets";
}

std::string user_preset_name(std::string_view typed) {
    const std::string_view trimmed = trim_blanks(typed);
    std::string name;
    bool gap = false;
    for (const char c : trimmed) {
        if (c == ' ' || c == '_' || c == '\t') {
            gap = true;
            continue;
        }
        // A run of blanks or underscores becomes one hyphen, added only when another character
        // follows: "Deep  and_Still" gives deep-and-still. A typed hyphen is kept as it is, so "a
        // -b" becomes "a--b" and is refused below.
        if (gap && !name.empty()) name += '-';
        gap = false;
        name += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (!is_preset_name(name))
        throw Error("cannot name a preset '" + excerpt(typed) + "': " + std::string(name_rule));
    return name;
}

PresetLists list_all_presets(const fs::path& shipped, const fs::path& yours) {
    PresetLists lists;
    if (!shipped.empty()) lists.shipped = list_presets(shipped);
    std::error_code error;
    // No folder yet just means nothing was saved, whereas a shipped folder that cannot be read
    // throws from list_presets.
    if (yours.empty() || !fs::exists(yours, error)) return lists;
    for (Preset& preset : list_presets(yours)) {
        if (!is_preset_name(preset.name)) continue;
        (has_name(lists.shipped, preset.name) ? lists.hidden : lists.yours)
            .push_back(std::move(preset));
    }
    return lists;
}

Preset find_any_preset(const PresetLists& presets, std::string_view name) {
    for (const std::vector<Preset>* group : {&presets.shipped, &presets.yours}) {
        const auto found = std::find_if(group->begin(), group->end(),
                                        [&](const Preset& p) { return p.name == name; });
        if (found != group->end()) return *found;
    }
    try {
        // Sure to fail after the search above; it is called for its message, to which the user's
        // own names are added.
        return find_preset(presets.shipped, name);
    } catch (const UnknownPreset& e) {
        if (presets.yours.empty()) throw;
        throw UnknownPreset(std::string(e.what()) + "; yours: " + preset_names_text(presets.yours));
    }
}

fs::path save_user_preset(const ParamSet& params, const std::string& name, const fs::path& folder,
                          const std::vector<Preset>& shipped) {
    const std::string checked = user_preset_name(name);
    // Compared after normalising, so "Deep and Still" is caught as deep-and-still, and before the
    // folder is made, so a refused name leaves nothing on disk.
    if (has_name(shipped, checked))
        throw Error("'" + checked + "' is the name of a shipped preset: give yours another name");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Error("cannot make the folder for your presets " + quoted_name(folder.string()) +
                    ": " + error.message());
    const fs::path path = folder / (checked + std::string(card_extension));
    // A preset of the user's that already has this name is replaced without asking.
    save_patch_card(params, path.string());
    return path;
}

}  // namespace quorvane::patchcard
