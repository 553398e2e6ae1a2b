#pragma once

#include "render/render_plan.h"
#include "take_value/take.h"
#include "take_value/take_ends.h"

#include <cstdint>
#include <vector>

namespace quorvane {

// A take read and checked once, before any work: the render's plan, the seed (drawn here when the
// take has none, and only here), the ends in samples and the channels. What every route makes
// first, hands to its sinks' begin and then to prepare_take.
// One part of a planned piece: its patch's plan at the piece's rate, its count of takes.
struct PlannedPart {
    RenderPlan render;
    std::int64_t count = 1;
    std::int64_t own_rate = 0;  // the rate its patch says, which the piece's may overrule
};

struct TakePlan {
    // The take's own plan; for a piece, the plan of its first part.
    RenderPlan render;
    std::uint64_t seed = 0;
    TakeEnds ends;
    EndSamples end_samples;
    double stereo_width = 0;
    int channels = 1;
    // A piece: every part, the first being the take's own (render); empty for a take alone.
    TakePiece piece;
    std::vector<PlannedPart> parts;
    std::int64_t join_samples = 0;
    // The whole take's frames (a piece's: every take's), and the file's sample format (a piece's:
    // the finest of its parts').
    std::int64_t total_samples = 0;
    SampleFormat format = SampleFormat::float32;

    bool is_piece() const { return !parts.empty(); }
    // The take as planned, its seed chosen.
    Take take(const ParamSet& params) const {
        return Take{params, seed, ends, stereo_width, piece};
    }
};

// Reads and checks the parameter set (plan_render), the ends and the stereo width for this take,
// each failing with an Error in a readable text, and chooses the seed. A piece's later parts are
// planned at its first part's rate; every take of it must be at least as long as a join, and the
// ends are checked against the whole piece (its loop against the first take, whose head it lies in).
TakePlan plan_take(const Take& take);

// The seed of take `index` (from 0) of a piece of seed `seed`: the seed itself for the first, for
// the others a draw of their own keyed by the seed, so the whole piece comes again from one seed.
std::uint64_t piece_take_seed(std::uint64_t seed, std::int64_t index);

// Where take `index` of a planned piece lies: its part, its first frame in the piece, its frames.
struct PieceTakePlace {
    std::size_t part = 0;
    std::int64_t first = 0;
    std::int64_t samples = 0;
};
// The takes of a planned piece in order (one for a take alone).
std::vector<PieceTakePlace> piece_takes(const TakePlan& plan);
// Where each of them begins, in frames from the piece's start: {0} for a take alone.
std::vector<std::int64_t> take_starts(const TakePlan& plan);

// The piece's parts as its file records them, but for the later parts' cards, which the file's
// route gives: a take alone for a take that is no piece.
RecordedPiece recorded_piece(const TakePlan& plan);

// A parameter set made at another sample rate: the piece's later parts take its first part's.
ParamSet at_sample_rate(ParamSet params, std::int64_t sr);

// The take's seed, or a fresh one from the operating system's entropy when it has none.
std::uint64_t chosen_seed(const Take& take);

}  // namespace quorvane
