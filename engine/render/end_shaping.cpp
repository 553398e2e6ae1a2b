/*
 * Works out how the two ends of a take are shaped: the weights of a loop's crossfade and the gain
 * of the fades. For a loop, the sums cell_sums takes over each cell go through loop_correlations
 * into the correlations of an EndShaping, from which loop_weights finds the pair of weights that
 * mix_loop applies to each frame. finish_ends follows with the scale and the fades. Nothing is
 * kept between calls: every result depends on the arguments and the position in the take alone.
 */
#include "end_shaping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvane {
namespace {

constexpr double half_pi = std::numbers::pi / 2.0;

}  // namespace

double raised_cosine(double fraction) {
    const double s = std::sin(half_pi * fraction);
    return s * s;
}

double fade_gain(const EndSamples& ends, std::int64_t n) {
    double gain = 1.0;
    if (n < ends.fade_in)
        gain = raised_cosine(static_cast<double>(n) / static_cast<double>(ends.fade_in));
    // Counted from the last sample, so it is 0 at n = take - 1 and the gain ends on exactly 0. A
    // fade of length 0 fails its comparison for every n inside the take, which also keeps its
    // division by zero from being reached.
    const std::int64_t from_end = ends.take - 1 - n;
    if (from_end < ends.fade_out)
        gain *= raised_cosine(static_cast<double>(from_end) / static_cast<double>(ends.fade_out));
    return gain;
}

std::int64_t loop_cell_samples(std::int64_t sr) {
    // At 48000 samples per second a cell is 240 samples. At very low rates the product rounds to 0
    // (50 gives 0.25), and the floor of 1 keeps a cell length that can be divided by.
    return std::max<std::int64_t>(1, std::llround(loop_cell_seconds * static_cast<double>(sr)));
}

CellSums cell_sums(std::span<const double> tail, std::span<const double> head, int channels) {
    const auto stride = static_cast<std::size_t>(channels);
    CellSums total;
    for (std::size_t c = 0; c < stride; ++c) {
        CellSums sums;
        // The bound is the tail's size alone, so the head must be at least as long.
        for (std::size_t i = c; i < tail.size(); i += stride) {
            sums.cross += tail[i] * head[i];
            sums.tail += tail[i] * tail[i];
            sums.head += head[i] * head[i];
        }
        total.cross += sums.cross;
        total.tail += sums.tail;
        total.head += sums.head;
    }
    return total;
}

std::vector<double> loop_correlations(std::span<const CellSums> cells) {
    const auto count = static_cast<std::int64_t>(cells.size());
    std::vector<double> rho(cells.size(), 0.0);
    for (std::int64_t c = 0; c < count; ++c) {
        CellSums window;
        // The window shrinks at both ends of the loop: cell 0 takes cells 0 to 2, not five.
        for (std::int64_t k = std::max<std::int64_t>(0, c - loop_window_cells / 2);
             k <= std::min(count - 1, c + loop_window_cells / 2); ++k) {
            window.cross += cells[static_cast<std::size_t>(k)].cross;
            window.tail += cells[static_cast<std::size_t>(k)].tail;
            window.head += cells[static_cast<std::size_t>(k)].head;
        }
        // The products are set against the mean of the two energies, so unequal levels lower the
        // result: a head of exactly twice the tail gives 2 * 2 / (1 + 4) = 0.8. Rounding can push
        // it just past 1, hence the clamp; silence gives 0 / 0, which becomes 0.
        const double r = 2.0 * window.cross / (window.tail + window.head);
        rho[static_cast<std::size_t>(c)] = std::isfinite(r) ? std::clamp(r, -1.0, 1.0) : 0.0;
    }
    return rho;
}

namespace {

// The correlation at sample n: linear between the cells' centres, the nearest cell's beyond them.
double correlation_at(const EndShaping& shaping, std::int64_t n) {
    const std::vector<double>& rho = shaping.correlations;
    if (rho.empty()) return 0.0;
    // Position in cells, shifted by half a cell so that a whole number c falls on the centre of
    // cell c. With cells of 240 samples, n = 240 gives about 0.502: halfway between the centres of
    // cells 0 and 1.
    const double at = (static_cast<double>(n) + 0.5) / static_cast<double>(shaping.cell_samples) - 0.5;
    if (at <= 0) return rho.front();
    const auto c = static_cast<std::size_t>(at);
    if (c + 1 >= rho.size()) return rho.back();
    const double f = at - static_cast<double>(c);
    return rho[c] * (1.0 - f) + rho[c + 1] * f;
}

}  // namespace

LoopWeights loop_weights(const EndShaping& shaping, std::int64_t n) {
    // The angle itself eases in and out along a raised cosine: the weights then leave the tail
    // and join the head without a kink, which a second difference across the seam would show.
    const double angle =
        half_pi * raised_cosine(static_cast<double>(n) / static_cast<double>(shaping.ends.loop));
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double rho = std::max(correlation_at(shaping, n), deepest_made_up_correlation);
    // The pair's power for that correlation; exactly 1 at n = 0, where s is 0.
    const double power = 1.0 + rho * (2.0 * c * s);
    // Halfway through, c and s are both 0.7071: equal signals (rho 1) have power 2 and get weights
    // of 0.5 each, unrelated ones (rho 0) keep 0.7071 each.
    const double g = 1.0 / std::sqrt(power);
    return LoopWeights{c * g, s * g};
}

std::int64_t loop_part(const EndSamples& ends, std::int64_t first, std::int64_t length) {
    // With a loop of 1000 frames, a block of 256 from frame 900 has 100 in it; a block past the
    // loop has 0.
    return std::clamp<std::int64_t>(ends.loop - first, 0, length);
}

void mix_loop(const EndShaping& shaping, std::int64_t first, std::span<double> head,
              std::span<const double> tail) {
    const auto channels = static_cast<std::size_t>(shaping.channels);
    for (std::size_t f = 0; f < head.size() / channels; ++f) {
        const LoopWeights w = loop_weights(shaping, first + static_cast<std::int64_t>(f));
        for (std::size_t i = f * channels; i < (f + 1) * channels; ++i)
            head[i] = w.tail * tail[i] + w.head * head[i];
    }
}

void finish_ends(const EndShaping& shaping, std::int64_t first, std::span<double> block) {
    const EndSamples& ends = shaping.ends;
    const std::int64_t channels = shaping.channels;
    const auto length = static_cast<std::int64_t>(block.size()) / channels;
    if (shaping.scale != 1.0)
        for (double& x : block) x *= shaping.scale;
    const auto fade = [&](std::int64_t i) {
        const double gain = fade_gain(ends, first + i);
        for (std::int64_t c = 0; c < channels; ++c)
            block[static_cast<std::size_t>(i * channels + c)] *= gain;
    };
    // Only the frames within a fade are touched: elsewhere the gain is exactly 1.
    const std::int64_t fade_in_end = std::min(length, ends.fade_in - first);
    for (std::int64_t i = 0; i < fade_in_end; ++i) fade(i);
    // Starts no earlier than the fade-in's end, because fade_gain already holds the product of
    // both fades and a frame visited twice would be faded twice. With a take of 1000 and fades of
    // 600 each, frames 400 to 599 get both in the first loop and the second starts at 600.
    const std::int64_t fade_out_from =
        std::max(std::max<std::int64_t>(fade_in_end, 0), ends.take - ends.fade_out - first);
    for (std::int64_t i = fade_out_from; i < length; ++i) fade(i);
}

}  // namespace quorvane
