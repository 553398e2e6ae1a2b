/*
 * Counts the takes in a piece, checks its counts and join length, reads both from typed text and
 * describes the piece in words. A piece is `chain` takes followed by the parts in `then`, and the
 * total is summed the same way in takes() and in the check. takes() tests no range itself.
 */
#include "take_piece.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "base/number_text.h"

#include <cmath>

namespace quorvane {

std::int64_t TakePiece::takes() const {
    std::int64_t all = chain;
    for (const PiecePart& part : then) all += part.count;
    return all;
}

std::optional<std::string> take_piece_problem(const TakePiece& piece) {
    const auto count_problem = [](std::int64_t count) -> std::optional<std::string> {
        if (count < 1 || count > max_piece_takes)
            return "a piece's part needs from 1 to " + std::to_string(max_piece_takes) +
                   " takes, not " + std::to_string(count);
        return std::nullopt;
    };
    if (auto problem = count_problem(piece.chain)) return problem;
    std::int64_t all = piece.chain;
    for (const PiecePart& part : piece.then) {
        // Each count is bounded before it is added, so one part can raise the sum by
        // max_piece_takes at most.
        if (auto problem = count_problem(part.count)) return problem;
        all += part.count;
    }
    // Parts that pass one by one can still be too many together: two of max_piece_takes each make
    // twice the limit.
    if (all > max_piece_takes)
        return "a piece holds at most " + std::to_string(max_piece_takes) + " takes, not " +
               std::to_string(all);
    // Infinity is above 0, so it needs the separate isfinite test; NaN fails both.
    if (!(std::isfinite(piece.join_seconds) && piece.join_seconds > 0))
        return "the join needs a time in seconds above 0, not " +
               shortest_number_text(piece.join_seconds);
    return std::nullopt;
}

void check_take_piece(const TakePiece& piece) {
    if (const std::optional<std::string> problem = take_piece_problem(piece)) throw Error(*problem);
}

double join_seconds_from_text(std::string_view text) {
    const std::optional<double> seconds = parse_decimal_real(trim_blanks(text));
    // Unlike a fade or loop length, a join of 0 is refused.
    if (!seconds || !std::isfinite(*seconds) || !(*seconds > 0))
        throw Error("the " + std::string(join_word) + " needs a time in seconds above 0, not '" +
                    excerpt(text) + "'");
    return *seconds;
}

std::int64_t piece_count_from_text(std::string_view word, std::string_view text) {
    const std::string_view trimmed = trim_blanks(text);
    const std::optional<std::int64_t> count = parse_decimal_whole_saturating(trimmed);
    // The message quotes the text as typed, not the parsed number.
    if (!count || *count < 1 || *count > max_piece_takes)
        throw Error(std::string(word) + " needs a whole number of takes from 1 to " +
                    std::to_string(max_piece_takes) + ", not '" + excerpt(text) + "'");
    return *count;
}

std::string take_piece_text(const TakePiece& piece) {
    if (piece.single()) return "one take";
    // A chain of 3 followed by parts of 2 and 4, joined over 0.5 s, reads "9 takes, joins of 0.5
    // s".
    return std::to_string(piece.takes()) + " takes, joins of " +
           shortest_number_text(piece.join_seconds) + " s";
}

}  // namespace quorvane
