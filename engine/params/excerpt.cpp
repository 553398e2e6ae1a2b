#include "excerpt.h"

namespace quorvane {
namespace {

constexpr std::size_t shown_characters = 40;

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::string excerpt(std::string_view text) {
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!starts_character(text[i])) continue;
        if (characters == shown_characters) cut = i;
        ++characters;
    }
    // Shortening pays only when it saves more than the note of the length adds.
    if (characters <= shown_characters + 20) return std::string(text);
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(characters) +
           " characters)";
}

}  // namespace quorvane
