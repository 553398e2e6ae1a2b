/*
 * Prepares text for echoing in messages by walking its UTF-8 bytes. quoted_name and excerpt both
 * rely on escape_controls; excerpt cuts the raw text first and escapes the remaining piece, so no
 * escape sequence is split and the length counts the characters as typed. The bytes are not
 * validated: whatever is not recognised as a character to escape is copied unchanged.
 */
#include "excerpt.h"

#include <cstdint>
#include <cstdio>

namespace quorvane {
namespace {

constexpr std::size_t shown_characters = 40;

// Continuation bytes have the form 10xxxxxx, so counting all other bytes counts characters.
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The code point of the two- or three-byte UTF-8 sequence at text[i] and its length, when it is
// one of those (the only lengths the escaped characters above U+007F have); otherwise 0.
std::uint32_t two_or_three_byte_character(std::string_view text, std::size_t i,
                                          std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The bounds test comes first, so a sequence cut off at the end of the text is never read past
    // it.
    const auto continues = [&](std::size_t k) {
        return k < text.size() && (byte(k) & 0xC0) == 0x80;
    };
    // C2 85, for example, gives 2 << 6 | 5 = U+0085.
    if ((byte(i) & 0xE0) == 0xC0 && continues(i + 1)) {
        length = 2;
        return (std::uint32_t{byte(i)} & 0x1F) << 6 | (byte(i + 1) & 0x3F);
    }
    // E2 80 AE, for example, gives 0x2000 | 0 | 0x2E = U+202E.
    if ((byte(i) & 0xF0) == 0xE0 && continues(i + 1) && continues(i + 2)) {
        length = 3;
        return (std::uint32_t{byte(i)} & 0x0F) << 12 | (std::uint32_t{byte(i + 1)} & 0x3F) << 6 |
               (byte(i + 2) & 0x3F);
    }
    length = 0;
    return 0;
}

bool escaped_above_ascii(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            shown += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
            ++i;
            continue;
        }
        std::size_t length = 0;
        const std::uint32_t c = byte >= 0x80 ? two_or_three_byte_character(text, i, length) : 0;
        if (length > 0 && escaped_above_ascii(c)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            shown += escape;
            i += length;
            continue;
        }
        // A multi-byte character that needs no escape is copied one byte per pass; its
        // continuation bytes match neither lead pattern and so fall through to here too.
        shown += text[i++];
    }
    return shown;
}

std::string quoted_name(std::string_view name) {
    std::string quoted(1, '"');
    quoted += escape_controls(name);
    quoted += '"';
    return quoted;
}

std::string excerpt(std::string_view text) {
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!starts_character(text[i])) continue;
        // Tested before the count goes up, so the cut lands on the first byte of the 41st
        // character. The loop runs on because the note needs the full count.
        if (characters == shown_characters) cut = i;
        ++characters;
    }
    // Shortening pays only when it saves more than the note of the length adds.
    if (characters <= shown_characters + 20) return escape_controls(text);
    // 60 characters are still shown whole; at 61 the cut drops 21 and "... (61 characters)" adds
    // 19.
    return escape_controls(text.substr(0, cut)) + "... (" + std::to_string(characters) +
           " characters)";
}

}  // namespace quorvane
