#pragma once

#include "params/param_set.h"
#include "take_ends.h"
#include "take_piece.h"

#include <cstdint>
#include <optional>

namespace quorvane {

// A take as one value: the patch, which its card holds, and the settings that stand beside the
// card in the take's recipe. Every route (a render, Play, the command line, the take window, the
// history) passes it whole; a new setting of a take is one more field here and its check.
struct Take {
    ParamSet params;
    // The same seed and patch give the same samples. Nothing: a fresh seed from the operating
    // system's entropy, drawn once when the take is planned.
    std::optional<std::uint64_t> seed{};
    // Fades and a seamless loop; none by default (take_ends.h).
    TakeEnds ends{};
    // 0 for the mono take; above 0 a take of two channels (take_stereo.h).
    double stereo_width = 0;
    // More takes after this one, joined without a seam; none by default (take_piece.h). The
    // seed, the ends and the width are the piece's: the ends shape the piece as a whole.
    TakePiece piece{};

    friend bool operator==(const Take&, const Take&) = default;
};

}  // namespace quorvane
