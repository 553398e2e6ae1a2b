/*
 * Finds the folder of shipped presets, lists the card files in it, and looks up and applies one of
 * them. list_presets gathers only names and paths, looking at no more than the first bytes of a
 * file; the card itself is read when apply_preset is called, so a file changed since the listing
 * is applied as it then stands.
 */
#include "patchcard/presets.h"

#include "base/excerpt.h"
#include "patchcard/card_format.h"
#include "patchcard/card_reader.h"
#include "take/take_recipe.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace quorvane::patchcard {

namespace fs = std::filesystem;

fs::path presets_folder_of(const fs::path& executable) {
    // QUORVANE_PRESETS_FROM_BINDIR: the install's presets folder relative to its programs' folder,
    // set by the build from the install directories.
    return (executable.parent_path() / QUORVANE_PRESETS_FROM_BINDIR).lexically_normal();
}

fs::path presets_folder() {
    std::error_code error;
    // The kernel's link names the program file itself, so the working directory, PATH or a link
    // used to start it make no difference.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw Error("cannot find the running program to find its presets: " + error.message());
    return presets_folder_of(self);
}

namespace {

// Whether a folder's entry is a card file of that folder: a regular file, or a link that ends at
// one in the same folder, whose first bytes are no RIFF file's (a take, above all).
bool is_card_file(const fs::directory_entry& entry, const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    if (error) return false;
    if (fs::is_symlink(status)) {
        const fs::path end = fs::canonical(entry.path(), error);
        if (error) return false;
        // The folder is resolved too, since it may itself be reached through a link and would then
        // never equal the resolved parent of `end`.
        const fs::path home = fs::canonical(folder, error);
        if (error || end.parent_path() != home || !fs::is_regular_file(end, error)) return false;
    } else if (!fs::is_regular_file(status)) {
        return false;
    }
    // Opened only after the type checks: opening a named pipe here would wait for a writer. The
    // view below stops at gcount, so a shorter file is not judged by the zeros that pad the
    // buffer.
    std::ifstream in(entry.path(), std::ios::binary);
    char first[16] = {};
    in.read(first, sizeof first);
    const std::string_view bytes(first, static_cast<std::size_t>(in.gcount()));
    return !looks_like_wav(bytes) && !other_riff_kind(bytes);
}

}  // namespace

std::vector<Preset> list_presets(const fs::path& folder) {
    std::vector<Preset> presets;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        throw Error("cannot read the presets folder " + quoted_name(folder.string()) + ": " +
                    error.message());
    for (const fs::directory_entry& entry : entries) {
        const std::string file = entry.path().filename().string();
        // A file named by the extension alone is passed over, as its preset would have an empty
        // name.
        if (file.size() <= card_extension.size() || !file.ends_with(card_extension)) continue;
        if (!is_card_file(entry, folder)) continue;
        presets.push_back({file.substr(0, file.size() - card_extension.size()), entry.path()});
    }
    std::sort(presets.begin(), presets.end(),
              [](const Preset& a, const Preset& b) { return a.name < b.name; });
    return presets;
}

AppliedCard apply_preset(const ParamSet& current, const Preset& preset,
                         const std::atomic<bool>* cancel) {
    const std::string path = preset.path.string();
    // The fields not given keep their defaults, so a preset brings no stereo width, warning or
    // later parts either.
    const PatchSource card{read_patch_card(path, cancel), std::nullopt, std::nullopt};
    return apply_patch_source(current, card, quoted_name(path));
}

std::string preset_names_text(const std::vector<Preset>& presets) {
    std::string text;
    // Empty text marks the first name, which relies on no preset's name being empty.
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
    // Tested by ASCII range, so the locale plays no part and a leading digit stays: "80s-pad"
    // gives "80s pad".
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = char(title[0] - 'a' + 'A');
    return title;
}

}  // namespace quorvane::patchcard
