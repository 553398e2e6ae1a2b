#pragma once

#include "params/value.h"
#include "render_draws.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvane {

// The three damage stages, in the order the render applies them: saturation, bit crush, dropouts.
// Each works in place over a block of 64-bit samples, and at its neutral setting leaves the block
// exactly as it was and makes no random draw.

// tanh(x * (1 + 0.35 * amount_0_10)); a pass-through (not tanh(x)) when amount_0_10 <= 0. The
// result lies within [-1, 1]. Costs one vector tanh per sample.
void apply_saturation(std::span<double> x, std::int64_t amount_0_10);

// The grid of the bit crush: 2^bits with the label's bits held to BIT_CRUSH_READING's bounds, or
// nothing when the label means no crush (its no_crush_bits or more, or text that is no whole number
// such as "abc" or "24.0"). Any other value the whole-number reading rejects (null, a list, an
// object, a real that is not finite) throws Error.
std::optional<double> bitcrush_levels(const Value& depth_label);

// Every sample to the nearest multiple of 1 / levels, halves to the even multiple; nothing is
// clipped. Same contract and errors as bitcrush_levels.
void apply_bitcrush_by_depth(std::span<double> x, const Value& depth_label);
void apply_bitcrush(std::span<double> x, double levels);
// The same arithmetic, for a caller already built for its instruction set.
[[gnu::always_inline]] inline void crush_in_place(std::span<double> x, double levels) {
    // nearbyint in the default rounding mode rounds halves to even, as the grid requires.
    for (double& v : x) v = std::nearbyint(v * levels) / levels;
}

// One dropout: samples [start, end) are multiplied by a 32-bit envelope that is 0 at both ends,
// rises over `fade` samples to `level`, holds it and falls back over the last `fade` samples.
struct Dropout {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t fade = 0;
    float level = 1.0f;

    // The envelope's value at sample `j` of the dropout (0 <= j < end - start).
    float envelope(std::int64_t j) const;
};

// The dropouts of a signal of `total_samples` at `sr` samples per second, in draw order: count =
// clamp(amount * seconds / 12, 1, 80), truncated; each draws its start in [0, N) and then its
// length in [50, 400) ms plus 20 ms per step of amount; one that would be shorter than five samples
// after the cut at the end is skipped but still uses its draws. None, and no draw, when amount_0_10
// <= 0.
std::vector<Dropout> plan_dropouts(std::int64_t total_samples, std::int64_t sr,
                                   std::int64_t amount_0_10, std::uint64_t seed);

// A dropout's length in samples: (length_ms / 1000) * sr, truncated toward zero in 64-bit reals
// (350 ms at 44100 Hz give 15434 samples, the product falling just short of 15435).
double dropout_length(double length_ms, std::int64_t sr);

// Applies the planned dropouts to the block whose first frame is frame `first` of the signal,
// in draw order, so overlapping dropouts multiply. A frame of `channels` interleaved samples
// (a stereo take's left and right) is taken down as one.
void apply_dropouts(std::span<double> x, std::int64_t first, const std::vector<Dropout>& dropouts,
                    int channels = 1);

// The whole stage on a whole signal: plans with the render's draws for `seed`, then applies.
void apply_dropouts(std::span<double> x, std::int64_t sr, std::int64_t amount_0_10,
                    std::uint64_t seed);

}  // namespace quorvane
