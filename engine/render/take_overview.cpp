/*
 * Reduces a take to a limited number of columns: the lowest and highest sample in each, and the
 * main tone's frequency at each column's start. The waveform is gathered from sample blocks, while
 * the pitch is computed from the prepared drone alone. Both split the take with the same column
 * functions, so equal indexes mean the same moment.
 */
#include "take_overview.h"

#include "wander.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace quorvane {

// A take shorter than the limit gets one column per sample, so no column is ever empty.
std::size_t overview_column_count(std::int64_t total_samples) {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(total_samples, 0, static_cast<std::int64_t>(overview_columns)));
}

// Ten samples in 4 columns start at 0, 2, 5 and 7; c = 4 gives 10, the end of the last column.
// `columns` must not be 0.
std::int64_t overview_column_first(std::int64_t total_samples, std::size_t columns, std::size_t c) {
    // Exact in 64 bits: a WAV file holds fewer than 2^31 samples, times at most 2^12 columns.
    return static_cast<std::int64_t>(c) * total_samples / static_cast<std::int64_t>(columns);
}

// The infinities lose to the first finite sample; a column not reached yet keeps its minimum above
// its maximum.
WaveformOverview::WaveformOverview(std::int64_t total_samples)
    : total_samples_(total_samples),
      min_(overview_column_count(total_samples), std::numeric_limits<float>::infinity()),
      max_(overview_column_count(total_samples), -std::numeric_limits<float>::infinity()) {}

// A block may end inside a column, which the next call then resumes. With the 10 samples above in
// blocks of 4, the first call leaves column 1 open after sample 3.
void WaveformOverview::add(std::int64_t first, std::span<const double> samples) {
    if (first != done_ || first + static_cast<std::int64_t>(samples.size()) > total_samples_)
        throw Error("waveform overview: blocks must come in order and within the take");
    const std::size_t columns = min_.size();
    const std::int64_t end = first + static_cast<std::int64_t>(samples.size());
    std::size_t c = columns_done_;
    for (std::int64_t n = first; n < end;) {
        const std::int64_t column_end =
            std::min(end, overview_column_first(total_samples_, columns, c + 1));
        // Folded in doubles and rounded once: the view shows what a 32-bit float file holds.
        double lo = min_[c], hi = max_[c];
        for (; n < column_end; ++n) {
            const double x = samples[static_cast<std::size_t>(n - first)];
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        min_[c] = static_cast<float>(lo);
        max_[c] = static_cast<float>(hi);
        if (n == overview_column_first(total_samples_, columns, c + 1)) ++c;
    }
    done_ = end;
    columns_done_ = c;
}

double main_tone_hz(const PreparedDrone& drone, std::int64_t n) {
    // The steps of the render, term by term and in the same order, for one sample.
    const RenderPlan& p = drone.plan();
    const double two_pi = 2.0 * std::numbers::pi;
    const std::int64_t total = p.total_samples;
    const double t = static_cast<double>(n) * (p.duration_seconds / static_cast<double>(total));
    // A straight ramp from 0 that lands exactly on the full drift at the last sample; a take of
    // one sample has no drift.
    const double drift =
        n < total - 1 ? static_cast<double>(n) * (p.drift_amount_hz / static_cast<double>(total - 1))
                      : (total > 1 ? p.drift_amount_hz : 0.0);
    const double osc = p.osc_depth_hz * std::sin((two_pi * p.osc_rate_hz) * t);
    const double fm = (p.fm_depth_hz * std::sin((two_pi * p.fm_rate_hz) * t)) * 0.8;
    std::unique_ptr<float[]> storage;
    const float sum = *wander_sums(drone.seed(), drone.signal.wander, n, 1, storage);
    const double wander = static_cast<double>(drone.signal.wander.value(sum));
    // Sums in floating point depend on their order, so regrouping these terms could part the
    // result from the render's.
    const double pitch_mod = (((drift + osc) + wander) + fm) * p.pitch_speed;
    return static_cast<double>(p.base_frequency) * p.pitch_speed + pitch_mod;
}

std::vector<double> pitch_overview(const PreparedDrone& drone) {
    const std::int64_t total = drone.plan().total_samples;
    const std::size_t columns = overview_column_count(total);
    std::vector<double> hz(columns);
    for (std::size_t c = 0; c < columns; ++c)
        hz[c] = main_tone_hz(drone, overview_column_first(total, columns, c));
    return hz;
}

}  // namespace quorvane
