/*
 * Turns the text of the file-name field into the path a take is written to.
 */
#include "controls/output_path.h"

#include "controls/text_rules.h"
#include "base/error.h"

#include <algorithm>

namespace quorvane::controls {

std::string output_path_from_field(std::string_view field_text, std::string_view added_extension) {
    std::string path(trim_white_space(field_text));
    if (path.empty()) throw Error(std::string(empty_name_message));
    // Only the ending is tested, so ".wav" by itself counts as complete and is returned unchanged.
    if (std::none_of(take_extensions.begin(), take_extensions.end(),
                     [&](std::string_view extension) { return path.ends_with(extension); }))
        path += added_extension;
    return path;
}

}  // namespace quorvane::controls
