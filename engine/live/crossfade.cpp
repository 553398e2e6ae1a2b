/*
 * Gives a crossfade its length and shares and mixes the outgoing frames into a block, while the
 * caller counts the steps done between blocks.
 */
#include "crossfade.h"

#include "render/end_shaping.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

std::int64_t crossfade_frames(std::int64_t rate) {
    // At a rate of 40, 0.4 rounds to 0 and is raised to 1, so the length can serve as a divisor.
    return std::max<std::int64_t>(1, std::llround(crossfade_seconds * static_cast<double>(rate)));
}

double crossfade_gain(std::int64_t j, std::int64_t length) {
    // The half reads the curve at the middle of each step: for length 4, at 0.125, 0.375, 0.625
    // and 0.875.
    return raised_cosine((static_cast<double>(j) + 0.5) / static_cast<double>(length));
}

void crossfade(std::span<double> block, std::span<const double> old, std::int64_t done,
               std::int64_t length, std::size_t channels) {
    const std::size_t frames = old.size() / channels;
    for (std::size_t i = 0; i < frames; ++i) {
        const double g = crossfade_gain(done + static_cast<std::int64_t>(i), length);
        for (std::size_t at = i * channels; at < (i + 1) * channels; ++at)
            block[at] = old[at] * (1.0 - g) + block[at] * g;
    }
}

}  // namespace quorvane
