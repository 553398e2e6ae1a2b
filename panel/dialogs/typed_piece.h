#pragma once

#include "params/param_set.h"
#include "take_value/take_piece.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace quorvane::panel {

// A later part of a piece as the "Piece…" dialog shows it: the patch, the name it was chosen by,
// and its count of takes as typed.
struct PiecePartText {
    QString name;
    ParamSet params;
    QString count;
};

// The piece as the dialog shows and takes it: the count of takes of the panel's own patch, the
// later parts in order, and the join in seconds, as typed.
struct PieceTexts {
    QString chain;
    std::vector<PiecePartText> then;
    QString join;
};

// Why a typed piece cannot be taken, and the field to correct: a part's count (0 for the panel's
// own patch, i for then[i - 1]), or the join when there is no part.
struct PieceProblem {
    std::optional<std::size_t> part;
    QString text;
    friend bool operator==(const PieceProblem&, const PieceProblem&) = default;
};

// Every problem found at once, top to bottom, one for each field that has one; never empty.
using PieceProblems = std::vector<PieceProblem>;

// A piece taken from the dialog: the piece, and the names of its later parts in order.
struct ChosenPiece {
    TakePiece piece;
    std::vector<QString> names;
};

// Reads a typed piece as the take's own checks read one: each count a whole number of takes, the
// join a time above 0, then the counts together within the most a piece holds, which belongs to
// the count from which on they no longer fit.
std::variant<ChosenPiece, PieceProblems> read_typed_piece(const PieceTexts& typed);

// The piece as the dialog offers it again, its counts and join in the words it reads.
PieceTexts piece_texts(const TakePiece& piece, const std::vector<QString>& names);

}  // namespace quorvane::panel
