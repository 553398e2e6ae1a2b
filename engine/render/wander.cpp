#include "wander.h"

#include "philox_block.h"
#include "vector_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {

void wander_normals(std::uint64_t seed, std::int64_t first, std::span<float> out) {
    // Each counter's four words make two pairs of 24-bit uniforms, hence four normals.
    constexpr std::size_t counters_per_step = 512;
    std::uint32_t w[4][counters_per_step];
    float a[2 * counters_per_step], b[2 * counters_per_step];
    const std::size_t total_counters = (out.size() + 3) / 4;
    for (std::size_t done = 0; done < total_counters; done += counters_per_step) {
        const std::size_t k = std::min(counters_per_step, total_counters - done);
        philox_block(seed, DrawStream::wander_normals, static_cast<std::uint64_t>(first) / 4 + done,
                     k, w[0], w[1], w[2], w[3]);
        for (std::size_t i = 0; i < k; ++i) {
            a[2 * i] = unit_float_open_below(w[0][i]);
            b[2 * i] = unit_float(w[1][i]);
            a[2 * i + 1] = unit_float_open_below(w[2][i]);
            b[2 * i + 1] = unit_float(w[3][i]);
        }
        normal_pairs_in_place(std::span(a, 2 * k), std::span(b, 2 * k));
        const std::size_t base = 4 * done;
        const std::size_t count = std::min(4 * k, out.size() - base);
        for (std::size_t j = 0; j < count; ++j) out[base + j] = (j % 2 == 0 ? a : b)[j / 2];
    }
}

void running_sum_in_place(std::span<float> s, RunningSumStats& stats, bool first_block,
                          std::span<float> run_sums) {
    if (s.empty()) return;
    // S[0] = w[0] exactly; every later S[n] = S[n - 1] + w[n], strictly in order: a chain of
    // dependent additions, kept alone in its loop so that nothing else slows the chain.
    float sum = first_block ? s[0] : stats.carry + s[0];
    s[0] = sum;
    for (std::size_t n = 1; n < s.size(); ++n) {
        sum += s[n];
        s[n] = sum;
    }
    stats.carry = sum;

    // Extremes and run sums in eight lanes, vectorised; each run's lanes are added pairwise at
    // its end, a fixed order.
    float lo[8], hi[8];
    for (int l = 0; l < 8; ++l) {
        lo[l] = first_block ? s[0] : stats.min;
        hi[l] = first_block ? s[0] : stats.max;
    }
    std::size_t run = 0;
    for (std::size_t start = 0; start < s.size(); start += wander_sum_run, ++run) {
        const std::size_t end = std::min(s.size(), start + static_cast<std::size_t>(wander_sum_run));
        float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::size_t i = start;
        for (; i + 8 <= end; i += 8)
            for (int l = 0; l < 8; ++l) {
                const float v = s[i + static_cast<std::size_t>(l)];
                lanes[l] += v;
                lo[l] = v < lo[l] ? v : lo[l];
                hi[l] = v > hi[l] ? v : hi[l];
            }
        for (int l = 0; i < end; ++i, ++l) {
            lanes[l] += s[i];
            lo[l] = s[i] < lo[l] ? s[i] : lo[l];
            hi[l] = s[i] > hi[l] ? s[i] : hi[l];
        }
        run_sums[run] = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                        ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }
    stats.min = *std::min_element(lo, lo + 8);
    stats.max = *std::max_element(hi, hi + 8);
}

namespace {
float pairwise_sum(std::span<const float> x) {
    if (x.size() <= 8) {
        float s = 0.0f;
        for (float v : x) s += v;
        return s;
    }
    const std::size_t half = x.size() / 2;
    return pairwise_sum(x.first(half)) + pairwise_sum(x.subspan(half));
}
}  // namespace

float wander_mean(std::span<const float> run_sums, std::int64_t total_samples) {
    // One rounding to 32-bit: a count beyond 2^24 has no exact 32-bit form of its own.
    return static_cast<float>(static_cast<double>(pairwise_sum(run_sums)) /
                              static_cast<double>(total_samples));
}

float wander_divisor(float min, float max, float mean) {
    const float largest = std::max(std::fabs(max - mean), std::fabs(min - mean));
    return largest + static_cast<float>(1e-12);
}

}  // namespace quorvane
