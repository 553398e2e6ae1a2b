#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorvane {

// The random pitch wander, in 32-bit reals: the running sum S of N standard normal draws, less its
// mean, divided by its largest magnitude (+1e-12) and scaled by the amount. A render keeps S only
// at the ends of segments of wander_segment samples (`carry`, the sum before each segment), and a
// block makes its own part of S again from its segment's carry and the same draws, with the very
// same additions: no signal-long array. The mean and largest magnitude follow from the sum, the minimum and the maximum of S, because
// 32-bit rounding of S[n] - mean is monotonic.
inline constexpr std::int64_t wander_segment = 1024;
inline constexpr std::int64_t wander_whole_samples = std::int64_t{1} << 24;  // 64 MiB of S

struct Wander {
    std::vector<float> carry;              // carry[j] = S[j * wander_segment - 1]; carry[0] unused
    // S[n] for every sample, kept by renders short enough (wander_whole_samples) that it costs less
    // to read it than to make it again; empty otherwise.
    std::shared_ptr<const float[]> whole;
    float mean = 0;
    float divisor = 1;  // largest |S[n] - mean| + 1e-12, formed in 32-bit
    float amount = 0;   // the amount in hertz, as a 32-bit real

    // The wander at a sample whose running sum is `s`.
    float value(float s) const { return ((s - mean) / divisor) * amount; }
};

// S[first .. first + count) of the render's wander, from `whole` when the render kept it, else made
// again from the carry into first's segment, into `storage`. Returns where S[first] lies.
const float* wander_sums(std::uint64_t seed, const Wander& wander, std::int64_t first,
                         std::size_t count, std::unique_ptr<float[]>& storage);

// S for up to wander_sum_group segments from `start` (a segment's first sample), `length` samples
// in all, made again as wander_sums makes it, into rows of wander_sum_row floats: row g holds S
// from the start of the g-th segment on. Whole groups interleave their segments' chains of
// additions. For a render that keeps S whole there is nothing to make: read wander.whole.
inline constexpr std::int64_t wander_sum_group = 16;
inline constexpr std::size_t wander_sum_row = wander_segment + 16;
void group_sums(std::uint64_t seed, const Wander& wander, std::int64_t start, std::size_t length,
                float* rows);

// The sums of S over consecutive runs of `wander_sum_run` samples make the mean; a fixed run keeps
// the mean's summation order, and so every wander value, independent of blocks and threads.
inline constexpr std::int64_t wander_sum_run = 4096;

// Writes the N normals w[first .. first + out.size()) of the render's wander stream to `out` as
// 32-bit reals. `first` must be a multiple of 4 (each counter of the stream makes four).
void wander_normals(std::uint64_t seed, std::int64_t first, std::span<float> out);

// Turns the normals in place into their running sum, continuing from `carry` (the sum before the
// first of them), and reports what the mean and the largest magnitude need: the minimum, the
// maximum, and the 32-bit sums of each run of wander_sum_run samples. `first` must be a multiple
// of wander_sum_run; `run_sums` receives one sum per run started in `s`.
struct RunningSumStats {
    float carry = 0;  // S of the last sample
    float min = 0;
    float max = 0;
};
void running_sum_in_place(std::span<float> s, RunningSumStats& stats, bool first_block,
                          std::span<float> run_sums);

// The mean from the run sums (summed pairwise, in 32-bit) and the count.
float wander_mean(std::span<const float> run_sums, std::int64_t total_samples);

// The divisor from the extremes of S and its mean.
float wander_divisor(float min, float max, float mean);

}  // namespace quorvane
