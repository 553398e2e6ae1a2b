#pragma once

#include "params/param_set.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A piece: takes in a row, each joined to the one before it without a seam, the way a loop joins
// a take's end to its beginning. The earlier take goes on past its end and is crossfaded into the
// next take's beginning before the damage stages, so each join lies in the head of the take that
// follows and every take keeps its own character (its wander, glitches and dropouts) outside it.
// Take i of the piece has a seed of its own drawn from the piece's seed (piece_take_seed in
// take_plan.h), so the whole piece comes again from one seed; the first take is the take of that
// seed, whole.
//
// The default is no piece: the take alone, sample for sample and byte for byte.

// Takes of one patch in a row.
struct PiecePart {
    ParamSet params;
    std::int64_t count = 1;

    friend bool operator==(const PiecePart&, const PiecePart&) = default;
};

inline constexpr double default_join_seconds = 10;
// The most takes a piece holds, and the longest it may last: beyond either it is a typing slip
// rather than a piece anyone waits for.
inline constexpr std::int64_t max_piece_takes = 10000;
inline constexpr double max_piece_hours = 100;

// The words they go by in messages, the panel and the recipe.
inline constexpr std::string_view chain_word = "chain";
inline constexpr std::string_view join_word = "join";
inline constexpr std::string_view then_word = "then";

struct TakePiece {
    // Takes of the take's own patch, the first of them the take of the piece's seed.
    std::int64_t chain = 1;
    // The parts after them, in order: a journey from one sound to another.
    std::vector<PiecePart> then{};
    // Each join's crossfade, in seconds: the head of the take that follows.
    double join_seconds = default_join_seconds;

    // One take, no joins: a take as it always was.
    bool single() const { return chain == 1 && then.empty(); }
    // All the takes of the piece.
    std::int64_t takes() const;

    friend bool operator==(const TakePiece&, const TakePiece&) = default;
};

// A piece as a take's file records it: the first card's takes, the join, and each later part's
// card (as the card writer makes it) and takes.
struct RecordedPart {
    std::string patch_card;
    std::int64_t count = 1;
    friend bool operator==(const RecordedPart&, const RecordedPart&) = default;
};
struct RecordedPiece {
    std::int64_t chain = 1;
    std::vector<RecordedPart> then{};
    double join_seconds = default_join_seconds;
    bool single() const { return chain == 1 && then.empty(); }
    friend bool operator==(const RecordedPiece&, const RecordedPiece&) = default;
};

// The problem, in one line, with a piece's counts and join as given (before any take's length is
// known): a count below 1 or above max_piece_takes in all, a join that is negative, zero or not
// finite. Nothing when they are fine.
std::optional<std::string> take_piece_problem(const TakePiece& piece);
void check_take_piece(const TakePiece& piece);

// Reads a join's length as typed (a decimal number of seconds above 0).
double join_seconds_from_text(std::string_view text);
// Reads a count of takes as typed (a whole number from 1 to max_piece_takes).
std::int64_t piece_count_from_text(std::string_view word, std::string_view text);

// The piece in words for the status line and messages: "3 takes, joins of 10 s", or "one take".
std::string take_piece_text(const TakePiece& piece);

}  // namespace quorvane
