/*
 * Turns a parameter value into the single line a switch takes. Text and whole numbers are handled
 * directly; the rest goes through a recursive JSON writer, which leaves keys and single values to
 * card_json_text so that their escapes match the card's.
 */
#include "patchcard/switch_text.h"

#include "patchcard/card_writer.h"

namespace quorvane::patchcard {
namespace {

// Lists and objects on one line, as "[1, 2]" and {"a": 1}: a switch shows a single line.
std::string one_line_json(const Value& v) {
    if (v.is_list()) {
        std::string out = "[";
        for (std::size_t k = 0; k < v.as_list().size(); ++k) {
            out += (k == 0 ? "" : ", ") + one_line_json(v.as_list()[k]);
        }
        return out + "]";
    }
    if (v.is_object()) {
        std::string out = "{";
        const ValueMembers& members = v.as_object();
        for (std::size_t k = 0; k < members.size(); ++k) {
            out += (k == 0 ? "" : ", ") + card_json_text(Value(members[k].first)) + ": " +
                   one_line_json(members[k].second);
        }
        return out + "}";
    }
    return card_json_text(v);
}

}  // namespace

std::string switch_text(const Value& v) {
    // Only text at the top level goes without quotes: HALF stays HALF, but a list holding it gives
    // ["HALF"].
    if (v.is_text()) return v.as_text();
    if (v.is_whole()) return v.as_whole().text();
    return one_line_json(v);
}

}  // namespace quorvane::patchcard
