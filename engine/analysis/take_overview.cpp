/*
 * Reduces a take to at most overview_columns columns: the lowest and highest sample of each
 * channel, and the main tone's pitch. A WaveformOverview takes blocks strictly in order, either
 * raw through add or folded beforehand: folded_block_bytes sizes a buffer, fold_block fills it
 * without touching the overview, and add_folded merges it. Both ways cut columns with
 * overview_column_first, so they agree on the borders. The pitch needs no samples: it is asked of
 * a drone at each column's first frame.
 */
#include "take_overview.h"

#include "pipeline/ordered_pipeline.h"
#include "prepare/render_control.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace quorvane {

std::size_t overview_column_count(std::int64_t total_samples) {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(total_samples, 0, static_cast<std::int64_t>(overview_columns)));
}

// Multiplying before dividing spreads the remainder over the columns and makes column `columns`
// start exactly at the total: 10000 frames in 4096 columns start at 0, 2, 4, 7, 9. `columns` must
// not be 0.
std::int64_t overview_column_first(std::int64_t total_samples, std::size_t columns, std::size_t c) {
    // Exact in 64 bits: a WAV file holds fewer than 2^31 samples, times at most 2^12 columns.
    return static_cast<std::int64_t>(c) * total_samples / static_cast<std::int64_t>(columns);
}

// The extremes start at the infinities, so that the first number folded into a column replaces
// both.
WaveformOverview::WaveformOverview(std::int64_t total_frames, int channels)
    : total_samples_(total_frames),
      channels_(channels),
      min_(overview_column_count(total_frames) * static_cast<std::size_t>(channels),
           std::numeric_limits<float>::infinity()),
      max_(overview_column_count(total_frames) * static_cast<std::size_t>(channels),
           -std::numeric_limits<float>::infinity()) {
    if (channels < 1) throw Error("waveform overview: a take has at least one channel");
}

void WaveformOverview::add(std::int64_t first, std::span<const double> samples) {
    const auto ch = static_cast<std::size_t>(channels_);
    const auto frames = static_cast<std::int64_t>(samples.size() / ch);
    if (samples.size() % ch != 0 || first != done_ || first + frames > total_samples_)
        throw Error("waveform overview: blocks must come in order, in whole frames and within "
                    "the take");
    const std::size_t columns = this->columns();
    const std::int64_t end = first + frames;
    std::size_t c = columns_done_;
    for (std::int64_t n = first; n < end;) {
        // A block may end inside a column, which then stays open for the next call. With 10000
        // frames in all, a first block of 5 completes columns 0 and 1 and leaves column 2 (frames
        // 4 to 6) begun.
        const std::int64_t column_end =
            std::min(end, overview_column_first(total_samples_, columns, c + 1));
        for (std::size_t k = 0; k < ch; ++k) {
            // Folded in doubles and rounded once: the view shows what a 32-bit float file holds.
            double lo = min_[c * ch + k], hi = max_[c * ch + k];
            for (std::int64_t i = n; i < column_end; ++i) {
                const double x = samples[static_cast<std::size_t>(i - first) * ch + k];
                // The order of the arguments matters: std::min and std::max return the first when
                // a comparison with NaN is false, so a NaN sample leaves lo and hi as they were.
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            min_[c * ch + k] = static_cast<float>(lo);
            max_[c * ch + k] = static_cast<float>(hi);
        }
        n = column_end;
        if (n == overview_column_first(total_samples_, columns, c + 1)) ++c;
    }
    done_ = end;
    columns_done_ = c;
}

namespace {

// A folded block's room: its first column and how many, then each column's lowest samples (one
// per channel), then their highest.
struct Folded {
    std::uint64_t first_column;
    std::uint64_t columns;
};

}  // namespace

std::size_t folded_block_bytes(std::int64_t total_frames, int channels, std::int64_t frames) {
    const std::size_t columns = overview_column_count(total_frames);
    if (columns == 0) return sizeof(Folded);
    // Columns are at least total / columns frames wide: a block reaches into one more at most.
    const std::int64_t narrowest =
        std::max<std::int64_t>(1, total_frames / static_cast<std::int64_t>(columns));
    // For 10000 frames the narrowest column is 2 wide, so a block of 512 reaches at most 512 / 2 +
    // 2 = 258 columns; in mono that takes 16 + 2 * 258 * 8 = 4144 bytes.
    const auto reached = std::min(columns, static_cast<std::size_t>(frames / narrowest + 2));
    return sizeof(Folded) + 2 * reached * static_cast<std::size_t>(channels) * sizeof(double);
}

void fold_block(std::int64_t total_frames, int channels, std::int64_t first,
                std::span<const double> samples, std::span<std::byte> room) {
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t columns = overview_column_count(total_frames);
    const std::int64_t end = first + static_cast<std::int64_t>(samples.size() / ch);
    auto* head = reinterpret_cast<Folded*>(room.data());
    std::size_t c = 0;  // the column of `first`: the last whose start is not after it
    if (columns > 0) {
        // This quotient can land one column short, since column starts are rounded down too: frame
        // 7 of 10000 gives 4096 * 7 / 10000 = 2, but column 3 already starts at 7. The loops
        // settle it.
        c = static_cast<std::size_t>(static_cast<std::int64_t>(columns) * first / total_frames);
        while (c + 1 < columns && overview_column_first(total_frames, columns, c + 1) <= first) ++c;
        while (c > 0 && overview_column_first(total_frames, columns, c) > first) --c;
    }
    head->first_column = c;
    head->columns = 0;
    if (columns == 0) return;
    auto* lo = reinterpret_cast<double*>(room.data() + sizeof(Folded));
    // The highs are placed by the length of `room`, not by the columns filled, so add_folded must
    // get a room of the same length to find them.
    const std::size_t reached = (room.size() - sizeof(Folded)) / (2 * ch * sizeof(double));
    double* hi = lo + reached * ch;
    for (std::int64_t n = first; n < end; ++c, ++head->columns) {
        const std::int64_t column_end =
            std::min(end, overview_column_first(total_frames, columns, c + 1));
        for (std::size_t k = 0; k < ch; ++k) {
            // A channel with only NaN samples here stays at the infinities, which change nothing
            // when merged.
            double l = std::numeric_limits<double>::infinity(), h = -l;
            for (std::int64_t i = n; i < column_end; ++i) {
                const double x = samples[static_cast<std::size_t>(i - first) * ch + k];
                l = std::min(l, x);
                h = std::max(h, x);
            }
            lo[head->columns * ch + k] = l;
            hi[head->columns * ch + k] = h;
        }
        n = column_end;
    }
}

void WaveformOverview::add_folded(std::int64_t first, std::int64_t frames,
                                  std::span<const std::byte> room) {
    const auto ch = static_cast<std::size_t>(channels_);
    if (first != done_ || first + frames > total_samples_)
        throw Error("waveform overview: blocks must come in order and within the take");
    const auto* head = reinterpret_cast<const Folded*>(room.data());
    const auto* lo = reinterpret_cast<const double*>(room.data() + sizeof(Folded));
    const std::size_t reached = (room.size() - sizeof(Folded)) / (2 * ch * sizeof(double));
    const double* hi = lo + reached * ch;
    for (std::size_t j = 0; j < head->columns; ++j) {
        const std::size_t c = head->first_column + j;
        for (std::size_t k = 0; k < ch; ++k) {
            // As add folds them: in doubles, rounded once; the extremes of parts are the whole's.
            float& low = min_[c * ch + k];
            float& high = max_[c * ch + k];
            // A column that blocks share is merged once for each. Rounding to float keeps order,
            // so the least of the rounded parts is the rounded least of them all.
            low = static_cast<float>(std::min<double>(low, lo[j * ch + k]));
            high = static_cast<float>(std::max<double>(high, hi[j * ch + k]));
        }
    }
    done_ = first + frames;
    const std::size_t columns = this->columns();
    // The room tells which columns were touched, not which are complete; a column counts once its
    // end is at or before done_.
    while (columns_done_ < columns &&
           overview_column_first(total_samples_, columns, columns_done_ + 1) <= done_)
        ++columns_done_;
}

std::vector<double> pitch_overview(const PreparedTake& take, const std::atomic<bool>* cancel,
                                   unsigned threads) {
    const std::vector<std::int64_t> starts = take.take_starts();
    const std::int64_t total = take.total_samples();
    if (starts.size() == 1) return pitch_overview(take.drone(), total, cancel, threads);
    const std::size_t columns = overview_column_count(total);
    std::vector<double> hz(columns);
    std::size_t c = 0;
    for (std::size_t i = 0; i < starts.size() && c < columns; ++i) {
        const std::int64_t end = i + 1 < starts.size() ? starts[i + 1] : total;
        // A take that holds no column's first frame is passed over before its drone is made.
        if (overview_column_first(total, columns, c) >= end) continue;
        if (cancel && cancel->load()) return {};
        const PreparedDrone drone = piece_take_drone(take, i);
        // A drone counts frames from its own start. With starts 0 and 6000 in 10000 frames,
        // columns 0 to 2457 ask the first drone; column 2458 starts at 6000 and asks the second
        // for frame 0.
        for (; c < columns && overview_column_first(total, columns, c) < end; ++c)
            hz[c] = main_tone_hz(drone, overview_column_first(total, columns, c) - starts[i]);
    }
    return hz;
}

std::vector<double> pitch_overview(const PreparedDrone& drone, std::int64_t total_samples,
                                   const std::atomic<bool>* cancel, unsigned threads) {
    const std::int64_t total = total_samples > 0 ? total_samples : drone.plan().total_samples;
    const std::size_t columns = overview_column_count(total);
    // Sized before the threads start: each run writes only its own elements, so they need no lock.
    std::vector<double> hz(columns);
    // Runs of columns, a few for each thread, so that the threads finish together.
    constexpr std::int64_t run = 64;
    const auto runs = static_cast<std::int64_t>((columns + run - 1) / run);
    RenderControl control;
    control.threads = threads;
    // The window spans all runs, because they share no buffer that would have to be freed in
    // order.
    const bool done = ordered_pipeline(
        work_threads(control), runs, runs,
        [&](std::int64_t r) {
            const auto end = std::min(columns, static_cast<std::size_t>((r + 1) * run));
            for (auto c = static_cast<std::size_t>(r * run); c < end; ++c)
                hz[c] = main_tone_hz(drone, overview_column_first(total, columns, c));
        },
        [](std::int64_t) {}, cancel);
    return done ? hz : std::vector<double>{};
}

}  // namespace quorvane
