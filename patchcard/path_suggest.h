#pragma once

#include <string>
#include <string_view>

namespace quorvane::patchcard {

// The file name the save dialog offers, from the text of the file-name field: trimmed of white
// space ("quorvane_patch" when nothing is left), its last extension removed (only a dot after the
// last slash, with something other than dots before it in that component), ".patchcard.json"
// appended. "take.2.wav" gives "take.2.patchcard.json", ".hidden" gives ".hidden.patchcard.json".
std::string patch_card_path_suggest(std::string_view filename_field_text);

}  // namespace quorvane::patchcard
