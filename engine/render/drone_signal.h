#pragma once

#include "damage_stages.h"
#include "glitch_selection.h"
#include "render_plan.h"
#include "wander.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// Everything a block of the final signal needs; read-only while blocks are made, so any number of
// threads can share it.
struct DroneSignal {
    RenderPlan plan;
    std::uint64_t seed = 0;
    Wander wander;
    std::vector<std::uint64_t> glitch_bits;         // bit n: sample n is selected
    std::vector<std::int64_t> glitches_before_run;  // selected samples before each run
    std::vector<Dropout> dropouts;
};

// Samples [first, first + out.size()) of the signal after the damage stages and the fixed gain,
// before the peak limit. Pure: the same arguments always give the same samples.
void make_block(const DroneSignal& s, std::int64_t first, std::span<double> out);

// A bound on the magnitude of any sample make_block can give, from the settings alone (infinite or
// not a number when no bound follows). When it stays within the peak limit's threshold the limit
// cannot act, and the signal need not be made twice.
double magnitude_bound(const RenderPlan& plan);

// 10^(-9/20): a gain of -9 dB.
inline constexpr double gain_minus_9_db = 0.35481338923357547;
inline constexpr double peak_ceiling = 0.999;

// The peak limit's factor for a signal whose largest magnitude is `peak`: 0.999 / peak above
// 0.999, else 1 (a quiet signal is not raised; no factor when the peak is not a number).
inline double peak_limit_scale(double peak) {
    return peak > peak_ceiling ? peak_ceiling / peak : 1.0;
}

}  // namespace quorvane
