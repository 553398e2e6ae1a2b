#pragma once

#include "loudness.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// A take's loudness measured in stretches on many cores and then joined, to the figures one
// LoudnessMeter pass (libebur128) over the whole take gives. libebur128 measures a gating block
// (400 ms) every 100 ms from the take's start; a stretch starts on that grid and its filter is
// fed, before its own frames, the `lead` frames before them: the 300 ms that its first blocks
// reach back into, and 200 ms more over which the K-weighting forgets that it started from
// silence (its slowest pole, the high-pass at 38 Hz, then leaves less than 1e-16 of the start).
// The gating of BS.1770 then joins the blocks of all stretches, in take order, as libebur128
// gates its blocks.
//
// The K-weighting is libebur128's design (its two filters from the same constants, by the
// same bilinear transform), run here as two biquads: libebur128's states take no start-up
// without counting its blocks, and its filter, one channel and one sample after another through
// a fourth-order chain, takes 6.4 ns a sample and channel, as long as the render's own work on
// it; this one takes about a third of that, both channels of a frame at once.

// Frames in 100 ms, as libebur128 rounds them: the grid stretches are cut at.
std::int64_t loudness_step(std::int64_t sample_rate);
// Frames each stretch but the first reads before its own.
inline std::int64_t loudness_lead(std::int64_t sample_rate) {
    return 5 * loudness_step(sample_rate);
}
// Whether the loudness is measured at all (min_loudness_rate, and what libebur128 takes).
bool loudness_measurable(std::int64_t sample_rate);

// What one stretch of a take holds for the take's loudness.
struct StretchLoudness {
    std::vector<double> block_energies;  // of the gating blocks that end within the stretch
    bool measured = true;  // false: not measurable
};

// Stretch [first, end) of a take of `channels` channels, from `samples`: frames [from, end),
// `from` being first less the lead (0 at the take's start); `first` on the grid.
StretchLoudness measure_stretch(std::int64_t sample_rate, int channels, std::int64_t from,
                                std::int64_t first, std::int64_t end,
                                std::span<const double> samples);

// The take's integrated loudness (as TakeLoudness holds it) from all of its stretches, in take
// order: gated as libebur128 gates its blocks (absolute gate at -70 LUFS, relative gate 10 LU
// below the mean of the blocks above it).
double joined_integrated_lufs(std::int64_t sample_rate,
                              std::span<const StretchLoudness> stretches);

}  // namespace quorvane
