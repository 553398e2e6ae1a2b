#include "wander.h"

#include "philox_block.h"
#include "vector_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {

void wander_normals(std::uint64_t seed, std::int64_t first, std::span<float> out) {
    constexpr std::size_t pairs_per_step = 512;
    std::uint32_t w0[pairs_per_step], w1[pairs_per_step], w2[pairs_per_step], w3[pairs_per_step];
    double a[pairs_per_step], b[pairs_per_step];
    const std::size_t total_pairs = (out.size() + 1) / 2;
    for (std::size_t done = 0; done < total_pairs; done += pairs_per_step) {
        const std::size_t k = std::min(pairs_per_step, total_pairs - done);
        philox_block(seed, DrawStream::wander_normals, static_cast<std::uint64_t>(first) / 2 + done,
                     k, w0, w1, w2, w3);
        for (std::size_t i = 0; i < k; ++i) {
            a[i] = unit_real_open_below(w0[i], w1[i]);
            b[i] = unit_real(w2[i], w3[i]);
        }
        normal_pairs_in_place(std::span(a, k), std::span(b, k));
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t n = 2 * (done + i);
            out[n] = static_cast<float>(a[i]);
            if (n + 1 < out.size()) out[n + 1] = static_cast<float>(b[i]);
        }
    }
}

void running_sum_in_place(std::span<float> s, RunningSumStats& stats, bool first_block,
                          std::span<float> run_sums) {
    if (s.empty()) return;
    float sum = first_block ? 0.0f : stats.carry;
    float lo = first_block ? s[0] : stats.min;
    float hi = first_block ? s[0] : stats.max;
    std::size_t run = 0;
    for (std::size_t start = 0; start < s.size(); start += wander_sum_run, ++run) {
        const std::size_t end = std::min(s.size(), start + static_cast<std::size_t>(wander_sum_run));
        // S[0] = w[0] exactly; every later S[n] = S[n - 1] + w[n], strictly in order.
        std::size_t n = start;
        if (first_block && start == 0) {
            sum = s[0];
            ++n;
        }
        for (; n < end; ++n) {
            sum += s[n];
            s[n] = sum;
        }
        // Eight lanes summed apart and then pairwise: a fixed order the compiler can vectorise.
        float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::size_t i = start;
        for (; i + 8 <= end; i += 8)
            for (int l = 0; l < 8; ++l) {
                lanes[l] += s[i + l];
                lo = std::min(lo, s[i + l]);
                hi = std::max(hi, s[i + l]);
            }
        for (int l = 0; i < end; ++i, ++l) {
            lanes[l] += s[i];
            lo = std::min(lo, s[i]);
            hi = std::max(hi, s[i]);
        }
        run_sums[run] = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                        ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }
    stats.carry = sum;
    stats.min = lo;
    stats.max = hi;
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
