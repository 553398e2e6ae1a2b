#include "patchcard/path_suggest.h"

#include "controls/text_rules.h"
#include "patchcard/card_format.h"

namespace quorvane::patchcard {

std::string patch_card_path_suggest(std::string_view filename_field_text) {
    std::string_view name = controls::trim_white_space(filename_field_text);
    if (name.empty()) name = "quorvane_patch";

    // Only the last component's extension counts, and a name made of dots before its last dot
    // (".hidden", "..") has none.
    const std::size_t slash = name.find_last_of('/');
    const std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > component) {
        const std::string_view stem = name.substr(component, dot - component);
        if (stem.find_first_not_of('.') != std::string_view::npos) name = name.substr(0, dot);
    }
    return std::string(name) + std::string(card_extension);
}

}  // namespace quorvane::patchcard
