#include "controls/output_path.h"

#include "controls/text_rules.h"
#include "base/error.h"

namespace quorvane::controls {

std::string output_path_from_field(std::string_view field_text, std::string_view added_extension) {
    std::string path(trim_white_space(field_text));
    if (path.empty()) throw Error(std::string(empty_name_message));
    if (!path.ends_with(wav_extension) && !path.ends_with(flac_extension)) path += added_extension;
    return path;
}

}  // namespace quorvane::controls
