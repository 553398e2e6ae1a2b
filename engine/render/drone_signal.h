#pragma once

#include "damage_stages.h"
#include "glitch_selection.h"
#include "render_plan.h"
#include "stereo_field.h"
#include "wander.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorvane {

// Everything a block of the final signal needs; read-only while blocks are made, so any number of
// threads can share it.
struct DroneSignal {
    RenderPlan plan;
    std::uint64_t seed = 0;
    Wander wander;
    // Bit n % 64 of word n / 64 set: sample n is selected; every sample's, in huge-page memory.
    std::shared_ptr<const std::uint64_t[]> glitch_bits;
    std::vector<std::int64_t> glitches_before_run;  // selected samples before each run
    std::vector<Dropout> dropouts;
    // 2 for a stereo take, whose blocks hold frames of left and right; its layers' gains on
    // each side, one pair a layer (the mono take's 1 and 1 in the centre).
    int channels = 1;
    std::vector<LayerGains> layer_gains;
};

// Frames [first, first + out.size() / s.channels) of the signal after the damage stages and the
// fixed gain, before the peak limit, interleaved. Pure: the same arguments always give the same
// samples. Both sides of a stereo take share the pitch, the glitches (where and by how much) and
// the dropouts; the saturation and the bit crush act on each side's own samples.
void make_block(const DroneSignal& s, std::int64_t first, std::span<double> out);

// The same samples before the damage stages and the fixed gain: the main tone, the layers and the
// glitches. damage_block then gives what make_block gives; between the two a block may be mixed
// (a loop's crossfade), and still passes every damage stage as the rest of the signal does.
void make_undamaged_block(const DroneSignal& s, std::int64_t first, std::span<double> out);
// The damage stages in their order (saturation, bit crush, the dropouts at frames first ...,
// unless left to the caller), then the fixed gain, in place on interleaved frames.
void damage_block(const DroneSignal& s, std::int64_t first, std::span<double> block,
                  bool with_dropouts = true);

// A bound on the magnitude of any sample make_block can give, from the settings alone (infinite or
// not a number when no bound follows). When it stays within the peak limit's threshold the limit
// cannot act, and the signal need not be made twice. For a stereo take, its layers' gains.
double magnitude_bound(const RenderPlan& plan, std::span<const LayerGains> gains = {});

// Upper bounds on the magnitude of the samples make_block gives in each block of `block` samples
// (bounds[b] for samples from b * block on), far cheaper than the blocks themselves: from the
// slow beating of the layers against the main tone. Empty when the settings allow no such bound
// (angles beyond the range the layers' sums hold for, values that are not finite); with one, no
// sample is ever not a number.
std::vector<double> block_magnitude_bounds(const DroneSignal& s, std::int64_t block);

// 10^(-9/20): a gain of -9 dB.
inline constexpr double gain_minus_9_db = 0.35481338923357547;
inline constexpr double peak_ceiling = 0.999;

// The peak limit's factor for a signal whose largest magnitude is `peak`: 0.999 / peak above
// 0.999, else 1 (a quiet signal is not raised; no factor when the peak is not a number).
inline double peak_limit_scale(double peak) {
    return peak > peak_ceiling ? peak_ceiling / peak : 1.0;
}

}  // namespace quorvane
