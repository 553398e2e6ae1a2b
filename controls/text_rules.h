#pragma once

#include <string>
#include <string_view>

namespace quorvane::controls {

// White space at both ends removed: ASCII blanks and the other Unicode white-space characters
// (no-break space, ideographic space, line and paragraph separators, ...), read as UTF-8. Used
// for the file-name field, whose text a user may paste from anywhere.
std::string_view trim_white_space(std::string_view text);

// Upper-cases ASCII letters, leaving every other byte as it is.
std::string upper_ascii(std::string_view text);

}  // namespace quorvane::controls
