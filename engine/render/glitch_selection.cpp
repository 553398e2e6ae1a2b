/*
 * Chooses which samples glitch and adds their values in separate steps. select_glitches fills one
 * bit per sample, run by run, together with the counts that, once summed, let glitches_before
 * place a block among the whole signal's glitches. add_glitches goes on from such an index, so the
 * values do not depend on how the signal is split.
 */
#include "glitch_selection.h"

#include "kernels/simd_path.h"
#include "philox_block.h"
#include "render_draws.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quorvane {

void select_glitches(std::uint64_t seed, double chance, std::int64_t first, std::int64_t length,
                     std::span<std::uint64_t> bits, std::span<std::int64_t> counts) {
    // Sample i of a run draws word i / 1024 of counter i % 1024 of the run's 1024 counters, so
    // that each word array covers consecutive samples. A sample is selected when its uniform
    // w * 2^-32 is below the chance, that is when w < ceil(chance * 2^32) (exact: w is whole).
    constexpr std::int64_t counters_per_run = glitch_count_run / 4;
    const double scaled = std::ceil(std::ldexp(chance, 32));
    // The negated test also catches a chance that is not a number; 2^32 itself would not fit the
    // 32-bit threshold.
    const bool all = !(scaled < 4294967296.0);  // chance at or above 1 - 2^-32
    const auto threshold = all ? 0u : static_cast<std::uint32_t>(scaled);
    std::uint32_t w[4][counters_per_run + 64];
    const auto below_bits = simd_path().below_bits;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        const std::int64_t start = first + static_cast<std::int64_t>(r) * glitch_count_run;
        const std::int64_t n = std::min(glitch_count_run, first + length - start);
        if (n < glitch_count_run) std::fill(&w[0][0], &w[0][0] + sizeof w / sizeof w[0][0], 0u);
        // Sample 2100 of a run is word 2 of the run's counter 52, so a run of n < 1024 samples
        // needs only word 0 of n counters.
        philox_block(seed, DrawStream::glitch_select, static_cast<std::uint64_t>(start / 4),
                     static_cast<std::size_t>(std::min(n, counters_per_run)), w[0], w[1], w[2],
                     w[3]);
        std::int64_t selected = 0;
        for (std::int64_t i0 = 0; i0 < n; i0 += 64) {
            std::uint64_t word =
                all ? ~std::uint64_t{0}
                    : below_bits(&w[i0 / counters_per_run][i0 % counters_per_run], threshold);
            // The zeros filled in above can count as below the threshold, so bits past the end are
            // cleared: with n = 100 the second word keeps its low 36.
            if (n - i0 < 64) word &= ~(~std::uint64_t{0} << (n - i0));
            bits[static_cast<std::size_t>((start - first + i0) / 64)] = word;
            selected += std::popcount(word);
        }
        counts[r] = selected;
    }
}

std::int64_t glitches_before(std::span<const std::uint64_t> bits,
                             std::span<const std::int64_t> before_run, std::int64_t first) {
    // For first = 4200 this takes the count before run 1, then all of word 64 and the low 40 bits
    // of word 65.
    const std::int64_t run = first / glitch_count_run;
    std::int64_t count = before_run[static_cast<std::size_t>(run)];
    for (std::int64_t word = run * glitch_count_run / 64; word * 64 < first; ++word) {
        std::uint64_t b = bits[static_cast<std::size_t>(word)];
        if (word * 64 + 64 > first) b &= ~(~std::uint64_t{0} << (first - word * 64));
        count += std::popcount(b);
    }
    return count;
}

void add_glitches(std::uint64_t seed, double amount, std::span<const std::uint64_t> bits,
                  std::int64_t first, std::span<double> out, std::int64_t& index) {
    const std::int64_t to = first + static_cast<std::int64_t>(out.size());
    for (std::int64_t word = first / 64; word * 64 < to; ++word) {
        std::uint64_t b = bits[static_cast<std::size_t>(word)];
        if (word * 64 < first) b &= ~std::uint64_t{0} << (first - word * 64);
        if (word * 64 + 64 > to) b &= ~(~std::uint64_t{0} << (to - word * 64));
        // Clearing the lowest set bit each time visits the samples in ascending order, which ties
        // the k-th selected sample to the k-th value.
        for (; b != 0; b &= b - 1) {
            const std::int64_t n = word * 64 + std::countr_zero(b);
            const DrawWords g =
                draw_words(seed, DrawStream::glitch_values, static_cast<std::uint64_t>(index / 2));
            // Glitches 6 and 7 share counter 3: the even one takes its first two words, the odd
            // one its last two.
            const double u = (index % 2 == 0) ? unit_real(g[0], g[1]) : unit_real(g[2], g[3]);
            out[static_cast<std::size_t>(n - first)] += -amount + (amount - -amount) * u;
            ++index;
        }
    }
}

}  // namespace quorvane
