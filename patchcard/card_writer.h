#pragma once

#include "files/replacement_file.h"
#include "params/param_set.h"
#include "params/value.h"
#include "take_value/take_piece.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::patchcard {

// A value in the card's JSON form at the given nesting depth (lists and objects one element per
// line, indented two spaces per level; [] and {} when empty). ASCII only: every character outside
// printable ASCII is a lower-case \u escape, those beyond U+FFFF as surrogate pairs. Whole numbers
// keep all their digits; reals take the shortest round-trip form (16.0, 0.1, 1e+20) or the bare
// words NaN, Infinity, -Infinity. Text that is not valid UTF-8 has each stray byte written as the
// character of that byte's value, so the card stays valid JSON.
std::string card_json_text(const Value& v, int depth = 0, std::string_view line_end = "\n");

// The whole card of a parameter set: "{", the eighteen patch keys in order, the marker entry last,
// "}" with no line end after it. The default set gives the 455-character card.
std::string patch_card_text(const ParamSet& params, std::string_view line_end = "\n");

// The cards of a piece's later parts, in order, as its file records them beside the first.
std::vector<std::string> later_part_cards(const TakePiece& piece);

// Writes the card to `path`, replacing any file there only once the whole card is on disk (a
// temporary file in the same folder, renamed over the target). A failure throws Error with a
// readable text and leaves an existing file as it was, and no temporary file behind.
void save_patch_card(const ParamSet& params, const std::string& path);

// Writes `bytes` to `path` by the same replace-when-complete rule.
void write_file_replacing(const std::string& path, std::string_view bytes);

// A file written in full beside its target but not yet in its place: commit() renames it over the
// target; a staged file never committed is removed when this is destroyed. Lets a caller check
// that a file can be written before a long task whose result it belongs to.
class StagedFile {
public:
    // Throws Error when the temporary file cannot be created or written.
    StagedFile(const std::string& path, std::string_view bytes);

    // Throws Error when the rename fails (the temporary file is then removed).
    void commit() { file_.commit(); }

private:
    ReplacementFile file_;
};

}  // namespace quorvane::patchcard
