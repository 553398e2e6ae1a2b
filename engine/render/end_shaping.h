#pragma once

#include "take_value/take_ends.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// sin^2 of a quarter turn times `fraction` (0 to 1): exactly 0 at 0 and 1 at 1, and the two
// ramps x and 1 - x always add up to one. The shape of every fade and crossfade.
double raised_cosine(double fraction);

// The fades' gain at sample n of the take: a raised cosine (sin^2) from exactly 0 at the first
// sample up towards 1 over the fade-in, from 1 down to exactly 0 at the last sample over the
// fade-out, their product where they meet, and exactly 1 elsewhere.
double fade_gain(const EndSamples& ends, std::int64_t n);

// The loop's crossfade. Its two signals, the drone's continuation past the take's end (the tail,
// sample take + n) and the take's own beginning (the head, sample n), are tones of nearly the same
// pitches, so they are far from uncorrelated: a plain equal-power crossfade swells where they
// are in phase and dips, down to silence, where they are opposed. So the weights are the
// equal-power pair (cos, sin of an angle rising from 0 to nearly pi/2, easing in and out)
// divided by the square root of the power that pair gives for the signals' correlation there,
// measured in short cells: w_tail^2 + w_head^2 + 2 rho w_tail w_head = 1. At n = 0 the tail's
// weight is exactly 1 and the head's exactly 0, so the first sample is the continuation of the
// last. The crossfade mixes the two signals before the damage stages, which act on the mix as
// on the rest of the take.

// The crossfade's correlation is measured in cells of this length (rounded to samples), over a
// window of this many cells centred on each, and taken between cell centres linearly.
inline constexpr double loop_cell_seconds = 0.005;
inline constexpr std::int64_t loop_window_cells = 5;
// Opposition deeper than this is not made up for: the weights are then those of this
// correlation. It bounds the make-up: the pair's power 1 + 2 rho c s is at least 1 - 0.9 = 0.1
// (c s is at most 1/2), so the weights are at most sqrt(10) times the equal-power pair's
// (+10 dB), and a crossfaded sample at most sqrt(20) times the larger magnitude of its two
// signals. Where two tones cancel all but completely, what is left is not worth raising further.
inline constexpr double deepest_made_up_correlation = -0.9;

std::int64_t loop_cell_samples(std::int64_t sr);

// The sums of one cell: products of tail and head, squares of each, in sample order; for
// interleaved frames of several channels, each channel's sums added up (so that two equal sides
// give exactly twice one side's sums, and the same correlation).
struct CellSums {
    double cross = 0;
    double tail = 0;
    double head = 0;
};
CellSums cell_sums(std::span<const double> tail, std::span<const double> head, int channels = 1);

// The correlation (-1 to 1) at each cell, from the sums of the cells in a window around it; 0
// where the window is silent or not finite.
std::vector<double> loop_correlations(std::span<const CellSums> cells);

// How the take's samples are shaped: the ends in samples, the loop's correlations and cell length
// (empty without a loop), the loop's peak limit (1 when it does not act), and the take's channels:
// its blocks hold interleaved frames, every sample of a frame shaped alike.
struct EndShaping {
    EndSamples ends;
    std::int64_t cell_samples = 1;
    std::vector<double> correlations;
    double scale = 1.0;
    int channels = 1;

    bool none() const { return ends.fade_in == 0 && ends.fade_out == 0 && ends.loop == 0; }
};

struct LoopWeights {
    double tail = 1.0;
    double head = 0.0;
};
// The crossfade's weights at take sample n < ends.loop.
LoopWeights loop_weights(const EndShaping& shaping, std::int64_t n);

// The loop's crossfade on take frames [first, first + head.size() / channels), all within the
// loop: head (the take's own signal) becomes w.tail * tail + w.head * head, tail holding the
// drone's continuation at take + first ...
void mix_loop(const EndShaping& shaping, std::int64_t first, std::span<double> head,
              std::span<const double> tail);

// The rest of the ends on take frames [first, first + block.size() / channels) in place: the
// loop's scale, then the fades' gain. With no ends the samples are left exactly as they are.
void finish_ends(const EndShaping& shaping, std::int64_t first, std::span<double> block);

// How much of block [first, first + length) lies in the loop's crossfade, whose tail samples
// shape_ends needs.
std::int64_t loop_part(const EndSamples& ends, std::int64_t first, std::int64_t length);

}  // namespace quorvane
