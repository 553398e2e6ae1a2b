#pragma once

#include <cstdint>
#include <span>

namespace quorvane {

// Which samples glitch, and by how much. The selection is kept as one bit per sample (29 MB for
// the longest render the panel allows) and counted per run of glitch_count_run samples, so that a
// block finds how many glitches came before it without making any earlier draw again; the k-th
// selected sample of the signal takes the k-th glitch value.
inline constexpr std::int64_t glitch_count_run = 4096;

// Makes the selection draws of samples [first, first + length) (`first` a multiple of
// glitch_count_run): sets bit n % 64 of bits[n / 64 - first / 64] for each selected sample n, and
// writes the number of selected samples of each run starting in the range to `counts`. A sample is
// selected with probability `chance` (every sample from 1 - 2^-32 on).
void select_glitches(std::uint64_t seed, double chance, std::int64_t first, std::int64_t length,
                     std::span<std::uint64_t> bits, std::span<std::int64_t> counts);

// The number of selected samples before sample `first`, from the whole signal's bits and the
// counts before each run.
std::int64_t glitches_before(std::span<const std::uint64_t> bits,
                             std::span<const std::int64_t> before_run, std::int64_t first);

// Adds to out[i] (sample first + i) its glitch value, uniform in [-amount, amount), where the
// sample is selected; `index` counts the selected samples before `first` and is moved past the
// block's.
void add_glitches(std::uint64_t seed, double amount, std::span<const std::uint64_t> bits,
                  std::int64_t first, std::span<double> out, std::int64_t& index);

}  // namespace quorvane
