#include "controls/text_rules.h"

#include <cstddef>
#include <cstdint>

namespace quorvane::controls {
namespace {

// Unicode white space (the characters a user sees as blank), as UTF-8 byte sequences.
constexpr std::string_view wide_white_space[] = {
    "\xc2\x85",      // next line
    "\xc2\xa0",      // no-break space
    "\xe1\x9a\x80",  // ogham space mark
    "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84",
    "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
    "\xe2\x80\x8a",  // en quad .. hair space
    "\xe2\x80\xa8",  // line separator
    "\xe2\x80\xa9",  // paragraph separator
    "\xe2\x80\xaf",  // narrow no-break space
    "\xe2\x81\x9f",  // medium mathematical space
    "\xe3\x80\x80",  // ideographic space
};

bool ascii_white(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

// Length of the white-space character at the front (or back) of `text`, 0 when there is none.
std::size_t white_at_front(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_white(text.front())) return 1;
    for (std::string_view w : wide_white_space) {
        if (text.starts_with(w)) return w.size();
    }
    return 0;
}

std::size_t white_at_back(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_white(text.back())) return 1;
    for (std::string_view w : wide_white_space) {
        if (text.ends_with(w)) return w.size();
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (std::size_t n = white_at_front(text)) text.remove_prefix(n);
    while (std::size_t n = white_at_back(text)) text.remove_suffix(n);
    return text;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace quorvane::controls
