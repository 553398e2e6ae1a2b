/*
 * Turns parameter values into the JSON text of a patch card and puts such text on disk.
 * append_value walks a value recursively, adding to one string, and sends keys and texts through
 * next_code_point and append_code_point. The loader of takes renders a recorded card again through
 * card_json_text and refuses it unless the text matches, so a change to layout, escapes or number
 * forms here makes takes already written count as altered.
 */
#include "patchcard/card_writer.h"

#include "base/error.h"
#include "base/number_text.h"
#include "patchcard/card_format.h"


#include <cmath>
#include <utility>

namespace quorvane::patchcard {
namespace {

void append_escape(std::string& out, unsigned unit) {
    constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
}

void append_code_point(std::string& out, unsigned cp) {
    switch (cp) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp > 0xFFFF) {
        const unsigned v = cp - 0x10000;
        append_escape(out, 0xD800 + (v >> 10));
        append_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
        append_escape(out, cp);
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i. A lone low surrogate (which a card may carry
// as a \u escape) decodes like any other code point; a high surrogate, which no reader takes
// alone, and a byte that starts no valid sequence stand for the character of each byte's value,
// so every text is written as a card that reads back.
unsigned next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned b0 = byte(i);
    std::size_t length = 0;
    unsigned cp = 0;
    unsigned min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    }
    // The length test also keeps the loop below from reading past the end when the text stops
    // within a sequence.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return b0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // A high surrogate let through could be followed by a low one, and the two escapes would read
    // back as one other character.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDBFF)) {
        ++i;
        return b0;
    }
    i += length;
    return cp;
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    // next_code_point moves i on by at least one byte on every path, which is what ends this loop.
    for (std::size_t i = 0; i < text.size();) append_code_point(out, next_code_point(text, i));
    out += '"';
}

std::string real_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    return shortest_real_text(x);
}

void append_indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// The opening bracket goes where the caller left off; `depth` indents only the closing one, and
// elements sit one level deeper. It must not be negative, as append_indent casts it to an unsigned
// count.
void append_value(std::string& out, const Value& v, int depth, std::string_view line_end) {
    if (v.is_null()) {
        out += "null";
    } else if (v.is_bool()) {
        out += v.as_bool() ? "true" : "false";
    } else if (v.is_whole()) {
        out += v.as_whole().text();
    } else if (v.is_real()) {
        out += real_text(v.as_real());
    } else if (v.is_text()) {
        append_string(out, v.as_text());
    } else if (v.is_list()) {
        const ValueList& list = v.as_list();
        if (list.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t k = 0; k < list.size(); ++k) {
            out += k == 0 ? "" : ",";
            out += line_end;
            append_indent(out, depth + 1);
            append_value(out, list[k], depth + 1, line_end);
        }
        out += line_end;
        append_indent(out, depth);
        out += ']';
    } else {
        const ValueMembers& members = v.as_object();
        if (members.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (std::size_t k = 0; k < members.size(); ++k) {
            out += k == 0 ? "" : ",";
            out += line_end;
            append_indent(out, depth + 1);
            append_string(out, members[k].first);
            out += ": ";
            append_value(out, members[k].second, depth + 1, line_end);
        }
        out += line_end;
        append_indent(out, depth);
        out += '}';
    }
}

}  // namespace

std::string card_json_text(const Value& v, int depth, std::string_view line_end) {
    std::string out;
    append_value(out, v, depth, line_end);
    return out;
}

std::string patch_card_text(const ParamSet& params, std::string_view line_end) {
    ValueMembers card;
    for (PatchKey key : all_patch_keys())
        card.emplace_back(std::string(patch_key_name(key)), params[key]);
    card.emplace_back(std::string(marker_key), Value(marker_value));
    return card_json_text(Value(std::move(card)), 0, line_end);
}

std::vector<std::string> later_part_cards(const TakePiece& piece) {
    std::vector<std::string> cards;
    // The default line end matters: a take's later cards are checked against text rendered with
    // it.
    for (const PiecePart& part : piece.then) cards.push_back(patch_card_text(part.params));
    return cards;
}

StagedFile::StagedFile(const std::string& path, std::string_view bytes) : file_(path) {
    // file_ is complete before this body runs, so its destructor still runs when write_all or sync
    // throws.
    file_.write_all(bytes.data(), bytes.size());
    file_.sync();  // a card is small and precious: on the disk before it takes the old one's place
}

void write_file_replacing(const std::string& path, std::string_view bytes) {
    StagedFile(path, bytes).commit();
}

void save_patch_card(const ParamSet& params, const std::string& path) {
    write_file_replacing(path, patch_card_text(params));
}

}  // namespace quorvane::patchcard
