#pragma once

#include "prepare/prepared_drone.h"
#include "prepare/prepared_take.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// A take's picture at a fixed resolution, independent of any screen: the take is cut into
// `columns` stretches of (nearly) equal length, stretch c holding samples
// [overview_column_first(N, columns, c), overview_column_first(N, columns, c + 1)). A view merges
// neighbouring stretches into its own pixel columns.
inline constexpr std::size_t overview_columns = 4096;

// The columns of a take of `total_samples`: overview_columns, or one per sample for a shorter one.
std::size_t overview_column_count(std::int64_t total_samples);

std::int64_t overview_column_first(std::int64_t total_samples, std::size_t columns, std::size_t c);

// The smallest and largest sample of each stretch, in each channel, folded in from blocks of final
// samples as they are made (a render's, or take_samples'), in order from the first frame. A block
// holds frames of `channels` samples interleaved (left, then right); positions count frames.
class WaveformOverview {
public:
    explicit WaveformOverview(std::int64_t total_frames, int channels = 1);

    // Folds in frames [first, first + samples.size() / channels()); `first` must be
    // samples_done(). A block with a sample that is not a number leaves its stretch's extremes to
    // the other samples of its channel.
    void add(std::int64_t first, std::span<const double> samples);

    std::int64_t total_samples() const { return total_samples_; }  // frames
    std::int64_t samples_done() const { return done_; }             // frames
    int channels() const { return channels_; }
    std::size_t columns() const { return min_.size() / static_cast<std::size_t>(channels_); }
    // Columns whose every frame has been folded in.
    std::size_t columns_done() const { return columns_done_; }
    // Per column, one value for each channel, interleaved as the frames are: column c of
    // channel k at c * channels() + k (for a mono take, column c at c).
    std::span<const float> min() const { return min_; }
    std::span<const float> max() const { return max_; }

    // The same as add, in two steps for blocks made on many threads: fold_block, on any thread,
    // leaves a block's extremes in `room` (folded_block_bytes long, 8-byte aligned), and
    // add_folded, in order, folds them in.
    void add_folded(std::int64_t first, std::int64_t frames, std::span<const std::byte> room);

private:
    std::int64_t total_samples_;
    int channels_;
    std::int64_t done_ = 0;
    std::size_t columns_done_ = 0;
    std::vector<float> min_;
    std::vector<float> max_;
};

// Room for the extremes of a block of `frames` frames of a take of `total_frames`.
std::size_t folded_block_bytes(std::int64_t total_frames, int channels, std::int64_t frames);
// The extremes of each channel of frames [first, first + samples.size() / channels) within each
// column they reach, into `room`, for WaveformOverview::add_folded.
void fold_block(std::int64_t total_frames, int channels, std::int64_t first,
                std::span<const double> samples, std::span<std::byte> room);

// main_tone_hz at the first sample of every column of a take of `total_samples` (0: the drone's
// own length; a looped take's drone runs past the take), on `threads` threads (0: one per
// processor this process may use), each column the same however many. Costs at most
// wander_segment draws a column. Once `cancel` is raised it stops and gives nothing.
// The same for a whole take, a piece too: each column from the drone of the take it lies in.
std::vector<double> pitch_overview(const PreparedTake& take, const std::atomic<bool>* cancel,
                                   unsigned threads = 0);
std::vector<double> pitch_overview(const PreparedDrone& drone, std::int64_t total_samples = 0,
                                   const std::atomic<bool>* cancel = nullptr,
                                   unsigned threads = 0);

}  // namespace quorvane
