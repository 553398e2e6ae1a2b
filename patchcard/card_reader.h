#pragma once

#include "params/value.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::patchcard {

// Parses one JSON text strictly: the bytes must be UTF-8 without a byte-order mark; any JSON
// white space between tokens (so CRLF line ends too); NaN, Infinity and -Infinity accepted as
// numbers; a number with a fraction or an exponent is a real, one without is a whole number of
// any length; in an object the later of two equal keys wins, at the first one's position;
// anything after the value but white space is an error. Throws Error with a readable text.
Value parse_json_text(std::string_view bytes);

// Why the bytes are no text at all, as a card's must be: "invalid UTF-8 at line 1, column 6" or
// "a NUL byte (line 1, column 5)"; nothing for UTF-8 text without NUL bytes.
std::optional<std::string> no_text_reason(std::string_view bytes);

// A card's members: parse_json_text, and the value must be an object. When `cancel` is raised
// the parse stops soon with Cancelled.
ValueMembers parse_patch_card(std::string_view bytes, const std::atomic<bool>* cancel = nullptr);

// Reads the whole file at `path` and parses it as a card. Throws Error naming the file when it
// cannot be read, is larger than 64 MiB or is no card; Cancelled when `cancel` is raised (also
// while it waits to open a named pipe or to read, if a signal breaks off the wait).
ValueMembers read_patch_card(const std::string& path, const std::atomic<bool>* cancel = nullptr);

}  // namespace quorvane::patchcard
