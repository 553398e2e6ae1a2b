// Writes the bundle's description at build time: quorvane-lv2-ttl OUT_FOLDER PRESETS_FOLDER
// VERSION puts manifest.ttl, quorvane.ttl and presets.ttl into OUT_FOLDER.
#include "ttl_text.h"

#include "patchcard/presets.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A failed open and a failed write both leave the stream failed, so the one check after the flush
// catches either; the destructor would close it silently. Binary mode keeps line ends as written.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: quorvane-lv2-ttl OUT_FOLDER PRESETS_FOLDER VERSION\n";
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        std::vector<quorvane::lv2::PresetPorts> presets;
        for (const quorvane::patchcard::Preset& preset :
             quorvane::patchcard::list_presets(argv[2])) {
            // Each preset is applied to fresh parameters, so none carries over a value from the
            // one listed before it.
            presets.push_back(
                {preset.name, quorvane::patchcard::apply_preset({}, preset).params});
        }
        std::filesystem::create_directories(out);
        write_text(out / "manifest.ttl", quorvane::lv2::manifest_ttl(presets));
        write_text(out / "quorvane.ttl", quorvane::lv2::plugin_ttl(argv[3]));
        // Each text is built before its file is opened: a preset that presets_ttl refuses leaves
        // the two files above written and presets.ttl untouched.
        write_text(out / "presets.ttl", quorvane::lv2::presets_ttl(presets));
    } catch (const std::exception& e) {
        std::cerr << "quorvane-lv2-ttl: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
