#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// A value as an error message echoes it: whole when short; otherwise its first 40 characters,
// "..." and its length ("aaaa... (131000 characters)"), so one bad value cannot flood a terminal
// or a message box. Never cuts a UTF-8 character in two.
std::string excerpt(std::string_view text);

}  // namespace quorvane
