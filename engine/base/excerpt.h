#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// A text as a message shows it: every control character as an escape, so that a name echoed in a
// one-line message keeps it one line and cannot drive a terminal (colours, a moved cursor) or turn
// the text round. Line feed, carriage return and tab as \n, \r and \t; the other C0 controls and
// DEL as \xHH; the C1 controls, the line and paragraph separators and the direction controls
// (U+202A to U+202E, U+2066 to U+2069) as \uHHHH. Everything else stays as it is, a byte that
// starts no UTF-8 character too.
std::string escape_controls(std::string_view text);

// A file's or other name in double quotes, as messages show one: "\"take\\n.wav\"" for a name
// with a line feed, its control characters escaped as escape_controls does.
std::string quoted_name(std::string_view name);

// A value as an error message echoes it: whole when short; otherwise its first 40 characters,
// "..." and its length ("aaaa... (131000 characters)"), so one bad value cannot flood a terminal
// or a message box. Never cuts a UTF-8 character in two. Its control characters are escaped as
// escape_controls does (the length counts them as they were typed).
std::string excerpt(std::string_view text);

}  // namespace quorvane
