/*
 * Damages blocks of samples in place by soft saturation, reduction to fewer levels, and dropouts.
 * The first two need only an amount or a level count, where bitcrush_levels turns a depth label
 * into that count or into nothing. Dropouts go in two steps: plan_dropouts draws the list for the
 * whole take from its seed, then apply_dropouts applies whatever part of it falls in a block. The
 * list must come from the take's full length, so that every block sees the same dropouts.
 */
#include "damage_stages.h"

#include "kernels/simd_path.h"
#include "kernels/vector_math.h"
#include "params/clamp.h"
#include "params/param_table.h"
#include "base/number_text.h"
#include "params/readings.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

// The drive is 1.35 at amount 1 and 4.5 at 10; tanh then keeps the result within -1 to 1, and no
// gain is taken back afterwards.
void apply_saturation(std::span<double> x, std::int64_t amount_0_10) {
    if (amount_0_10 <= 0) return;
    const double drive = 1.0 + (static_cast<double>(amount_0_10) * 0.35);
    for (double& v : x) v *= drive;
    tanh_in_place(x);
}

std::optional<double> bitcrush_levels(const Value& depth_label) {
    std::int64_t bits = 0;
    if (depth_label.is_text()) {
        // Text that is no whole number passes through silently; other rejected kinds are errors.
        const auto parsed = parse_decimal_whole_saturating(trim_blanks(depth_label.as_text()));
        if (!parsed) return std::nullopt;
        bits = *parsed;
    } else {
        bits = whole_number_reading(depth_label, "bit_depth");
    }
    const BitCrushReading& read = BIT_CRUSH_READING;
    // Tested before the clamp, which would otherwise pull a large depth down to most_bits and
    // crush a sound meant to pass untouched.
    if (bits >= read.no_crush_bits) return std::nullopt;
    const std::int64_t held = clamp<std::int64_t>(bits, read.fewest_bits, read.most_bits);
    // Two to the power of the bits: a held depth of 8 gives 256 levels.
    return std::ldexp(1.0, static_cast<int>(held));
}

void apply_bitcrush(std::span<double> x, double levels) {
    run_on_simd_path([&]() __attribute__((always_inline)) { crush_in_place(x, levels); });
}

void apply_bitcrush_by_depth(std::span<double> x, const Value& depth_label) {
    if (const auto levels = bitcrush_levels(depth_label)) apply_bitcrush(x, *levels);
}

// The gain at j samples into the dropout, with j from 0 to length - 1. It is 0 at both edges and
// level between the ramps; in a dropout shorter than two fades the ramps overlap and multiply.
float Dropout::envelope(std::int64_t j) const {
    const std::int64_t length = end - start;
    // ramp[k] = k * (1 / (fade - 1)) in 64-bit, stored as 32-bit, its last value exactly 1.
    const auto ramp = [this](std::int64_t k) {
        if (k == fade - 1) return 1.0f;
        return static_cast<float>(static_cast<double>(k) * (1.0 / static_cast<double>(fade - 1)));
    };
    float e = level;
    if (j < fade) e = e * ramp(j);
    if (j >= length - fade) e = e * ramp(fade - 1 - (j - (length - fade)));
    return e;
}

double dropout_length(double length_ms, std::int64_t sr) {
    return std::trunc((length_ms / 1000.0) * static_cast<double>(sr));
}

std::vector<Dropout> plan_dropouts(std::int64_t total_samples, std::int64_t sr,
                                   std::int64_t amount_0_10, std::uint64_t seed) {
    std::vector<Dropout> planned;
    if (amount_0_10 <= 0 || total_samples <= 0) return planned;
    const double amount = static_cast<double>(amount_0_10);
    const double seconds = static_cast<double>(total_samples) / static_cast<double>(sr);
    // One dropout per 12 seconds at amount 1: amount 5 over 60 seconds gives 25. The cast drops
    // any fraction.
    const auto count = static_cast<std::int64_t>(clamp((amount * seconds) / 12.0, 1.0, 80.0));
    // Amount 5 gives a depth of 0.55 and so a level of 0.45; from 10 upwards the depth stays at
    // 0.95.
    const double depth = clamp(0.15 + (amount * 0.08), 0.15, 0.95);
    const auto level = static_cast<float>(1.0 - depth);
    const double n = static_cast<double>(total_samples);
    for (std::int64_t i = 0; i < count; ++i) {
        // Keyed by i, so a dropout skipped below does not shift the draws of the later ones.
        const DrawWords w = draw_words(seed, DrawStream::dropouts, static_cast<std::uint64_t>(i));
        const auto start = static_cast<std::int64_t>(
            uniform_below(w[0], w[1], static_cast<std::uint64_t>(total_samples)));
        // In reals: a huge amount from a patch card must not overflow the sum of whole numbers.
        const double length_ms =
            static_cast<double>(50 + uniform_below(w[2], w[3], 350)) + 20.0 * amount;
        const double length = dropout_length(length_ms, sr);
        const double end = std::min(n, static_cast<double>(start) + length);
        // What stays is at least 5 samples long, so fade is at least 5 too and the envelope's
        // division by fade - 1 is never by zero.
        if (end <= static_cast<double>(start) + 4.0) continue;
        Dropout d;
        d.start = start;
        d.end = static_cast<std::int64_t>(end);
        d.fade = std::min<std::int64_t>(200, d.end - d.start);
        d.level = level;
        planned.push_back(d);
    }
    return planned;
}

void apply_dropouts(std::span<double> x, std::int64_t first, const std::vector<Dropout>& dropouts,
                    int channels) {
    const auto ch = static_cast<std::size_t>(channels);
    const std::int64_t last = first + static_cast<std::int64_t>(x.size() / ch);
    for (const Dropout& d : dropouts) {
        // Both ends are in take frames: for a block of frames 1000 to 1499, a dropout from 1400 to
        // 1700 touches 1400 to 1499. One wholly outside leaves from at or past to, and the loop
        // does not run. Where dropouts overlap, their gains multiply.
        const std::int64_t from = std::max(first, d.start);
        const std::int64_t to = std::min(last, d.end);
        for (std::int64_t n = from; n < to; ++n) {
            const auto envelope = static_cast<double>(d.envelope(n - d.start));
            const auto at = static_cast<std::size_t>(n - first) * ch;
            for (std::size_t c = 0; c < ch; ++c) x[at + c] *= envelope;
        }
    }
}

// For a whole one-channel signal only: the length of x decides how many dropouts there are and
// where they start.
void apply_dropouts(std::span<double> x, std::int64_t sr, std::int64_t amount_0_10,
                    std::uint64_t seed) {
    apply_dropouts(x, 0, plan_dropouts(static_cast<std::int64_t>(x.size()), sr, amount_0_10, seed));
}

}  // namespace quorvane
