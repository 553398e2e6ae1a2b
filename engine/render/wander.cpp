#include "wander.h"

#include "kernels/simd_path.h"
#include "kernels/vector_math.h"
#include "philox_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quorvane {

void wander_normals(std::uint64_t seed, std::int64_t first, std::span<float> out) {
    // Each counter's four words make two pairs of 24-bit uniforms, hence four normals: counter c
    // gives normals 4c to 4c + 3 from the pairs (word 0, word 1) and (word 2, word 3).
    constexpr std::size_t counters_per_step = 512;
    std::uint32_t w[4][counters_per_step];
    float a[2 * counters_per_step], b[2 * counters_per_step];
    const std::size_t total_counters = (out.size() + 3) / 4;
    for (std::size_t done = 0; done < total_counters; done += counters_per_step) {
        const std::size_t k = std::min(counters_per_step, total_counters - done);
        philox_block(seed, DrawStream::wander_normals, static_cast<std::uint64_t>(first) / 4 + done,
                     k, w[0], w[1], w[2], w[3]);
        run_on_simd_path([&]() __attribute__((always_inline)) {
            for (std::size_t i = 0; i < k; ++i) {
                a[i] = unit_float_open_below(w[0][i]);
                b[i] = unit_float(w[1][i]);
                a[k + i] = unit_float_open_below(w[2][i]);
                b[k + i] = unit_float(w[3][i]);
            }
        });
        normal_pairs_in_place(std::span(a, 2 * k), std::span(b, 2 * k));
        float* to = out.data() + 4 * done;
        if (4 * (done + k) <= out.size()) {
            run_on_simd_path([&]() __attribute__((always_inline)) {
                for (std::size_t i = 0; i < k; ++i) {
                    to[4 * i] = a[i];
                    to[4 * i + 1] = b[i];
                    to[4 * i + 2] = a[k + i];
                    to[4 * i + 3] = b[k + i];
                }
            });
        } else {
            const std::size_t count = out.size() - 4 * done;
            for (std::size_t j = 0; j < count; ++j)
                to[j] = (j % 2 == 0 ? a : b)[(j % 4 < 2 ? 0 : k) + j / 4];
        }
    }
}

namespace {

// Eight lanes of a run: lane l sums, and tracks the extremes of, the samples i with i % 8 == l.
// Every build does the very same additions.
struct RunLanes {
    float sum[8], lo[8], hi[8];
};

// Whole groups of eight as one vector operation each wherever the build allows, then the rest.
void run_lanes(const float* s, std::size_t n, RunLanes& r) {
    using Lanes = float __attribute__((vector_size(32)));  // eight floats, one per lane
    RunLanes lanes = r;
    const std::size_t whole = n - n % 8;
    run_on_simd_path([&]() __attribute__((always_inline)) {
        Lanes sum, lo, hi;
        std::memcpy(&sum, lanes.sum, sizeof sum);
        std::memcpy(&lo, lanes.lo, sizeof lo);
        std::memcpy(&hi, lanes.hi, sizeof hi);
        for (std::size_t i = 0; i < whole; i += 8) {
            Lanes x;
            std::memcpy(&x, s + i, sizeof x);
            sum += x;
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        std::memcpy(lanes.sum, &sum, sizeof sum);
        std::memcpy(lanes.lo, &lo, sizeof lo);
        std::memcpy(lanes.hi, &hi, sizeof hi);
    });
    std::size_t i = whole;
    for (std::size_t l = 0; i < n; ++i, ++l) {
        lanes.sum[l] += s[i];
        lanes.lo[l] = s[i] < lanes.lo[l] ? s[i] : lanes.lo[l];
        lanes.hi[l] = s[i] > lanes.hi[l] ? s[i] : lanes.hi[l];
    }
    r = lanes;
}

}  // namespace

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

    // Extremes and run sums in eight lanes, each run's lanes added pairwise at its end: a fixed
    // order, whatever the vector unit.
    RunLanes lanes;
    for (int l = 0; l < 8; ++l) {
        lanes.lo[l] = first_block ? s[0] : stats.min;
        lanes.hi[l] = first_block ? s[0] : stats.max;
    }
    std::size_t run = 0;
    for (std::size_t start = 0; start < s.size(); start += wander_sum_run, ++run) {
        const std::size_t end =
            std::min(s.size(), start + static_cast<std::size_t>(wander_sum_run));
        for (float& v : lanes.sum) v = 0.0f;
        run_lanes(s.data() + start, end - start, lanes);
        const float* l = lanes.sum;
        run_sums[run] = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
    }
    stats.min = *std::min_element(lanes.lo, lanes.lo + 8);
    stats.max = *std::max_element(lanes.hi, lanes.hi + 8);
}

namespace {

// S[start .. start + length) into s, start a segment's first sample.
void sums_from_carry(std::uint64_t seed, const Wander& wander, std::int64_t start,
                     std::size_t length, float* s) {
    wander_normals(seed, start, std::span(s, length));
    // The additions of running_sum_in_place, in its order.
    const auto segment = static_cast<std::size_t>(start / wander_segment);
    float sum = start == 0 ? s[0] : wander.carry[segment] + s[0];
    s[0] = sum;
    for (std::size_t n = 1; n < length; ++n) {
        sum += s[n];
        s[n] = sum;
    }
}

}  // namespace

const float* wander_sums(std::uint64_t seed, const Wander& wander, std::int64_t first,
                         std::size_t count, std::unique_ptr<float[]>& storage) {
    if (wander.whole) return wander.whole.get() + first;
    const std::int64_t start = first - first % wander_segment;
    const std::size_t length = static_cast<std::size_t>(first - start) + count;
    storage.reset(new float[length]);
    sums_from_carry(seed, wander, start, length, storage.get());
    return storage.get() + (first - start);
}

void group_sums(std::uint64_t seed, const Wander& wander, std::int64_t start, std::size_t length,
                float* rows) {
    constexpr auto segment = static_cast<std::size_t>(wander_segment);
    constexpr auto group = static_cast<std::size_t>(wander_sum_group);
    constexpr std::size_t row = wander_sum_row;
    if (length != group * segment) {
        for (std::size_t from = 0, g = 0; from < length; from += segment, ++g)
            sums_from_carry(seed, wander, start + static_cast<std::int64_t>(from),
                            std::min(segment, length - from), rows + g * row);
        return;
    }
    // The same additions as sums_from_carry, segment by segment, but the chains of the segments
    // interleaved, so that one addition's latency does not hold up the next. (Rows a page apart
    // would all fall into one cache set; hence the line of room after each segment.)
    const auto first_segment = static_cast<std::size_t>(start / wander_segment);
    float sum[group];
    for (std::size_t g = 0; g < group; ++g) {
        float* r = rows + g * row;
        wander_normals(seed, start + static_cast<std::int64_t>(g * segment), std::span(r, segment));
        if (start + static_cast<std::int64_t>(g * segment) != 0)
            r[0] = wander.carry[first_segment + g] + r[0];
        sum[g] = r[0];
    }
    for (std::size_t n = 1; n < segment; ++n) {
        for (std::size_t g = 0; g < group; ++g) {
            sum[g] += rows[g * row + n];
            rows[g * row + n] = sum[g];
        }
    }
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
