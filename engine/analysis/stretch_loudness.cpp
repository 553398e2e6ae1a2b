#include "stretch_loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorvane {
namespace {

struct StateDeleter {
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

// libebur128's own conversions, written as it writes them.
double loudness_of(double energy) { return 10 * (std::log(energy) / std::log(10.0)) - 0.691; }
double energy_of(double lufs) {
    return std::isfinite(lufs) ? std::pow(10.0, (lufs + 0.691) / 10.0) : 0.0;
}

}  // namespace

std::int64_t loudness_step(std::int64_t sample_rate) { return (sample_rate + 5) / 10; }

bool loudness_measurable(std::int64_t sample_rate) {
    return sample_rate >= min_loudness_rate && sample_rate <= std::numeric_limits<long>::max();
}

StretchLoudness measure_stretch(std::int64_t sample_rate, int channels, std::int64_t from,
                                std::int64_t first, std::int64_t end,
                                std::span<const double> samples) {
    StretchLoudness out;
    out.measured = loudness_measurable(sample_rate);
    if (!out.measured) return out;
    const State state(ebur128_init(static_cast<unsigned>(channels),
                                   static_cast<unsigned long>(sample_rate), EBUR128_MODE_M));
    out.measured = state != nullptr;
    if (!out.measured) return out;
    const auto ch = static_cast<std::size_t>(channels);
    const std::int64_t step = loudness_step(sample_rate);
    // Where 100 ms is a whole number of frames, a block's energy is the mean of its four tenths',
    // each summed once, instead of summing all 400 ms every 100 ms.
    const bool by_tenths = sample_rate % 10 == 0;
    std::vector<double> tenths;
    std::int64_t at = from;
    for (std::int64_t grid = from + step; grid <= end; grid += step) {
        const std::span<const double> part = samples.subspan(
            static_cast<std::size_t>(at - from) * ch, static_cast<std::size_t>(grid - at) * ch);
        if (ebur128_add_frames_double(state.get(), part.data(),
                                      static_cast<std::size_t>(grid - at)) != EBUR128_SUCCESS) {
            out.measured = false;
            return out;
        }
        at = grid;
        double lufs = 0;
        if (by_tenths) {
            if (ebur128_loudness_window(state.get(), 100, &lufs) != EBUR128_SUCCESS) {
                out.measured = false;
                return out;
            }
            tenths.push_back(energy_of(lufs));
        }
        if (grid < first + step || grid < 4 * step) continue;
        if (by_tenths) {
            const std::size_t n = tenths.size();
            out.block_energies.push_back(
                (tenths[n - 4] + tenths[n - 3] + tenths[n - 2] + tenths[n - 1]) / 4);
        } else if (ebur128_loudness_momentary(state.get(), &lufs) == EBUR128_SUCCESS) {
            out.block_energies.push_back(energy_of(lufs));
        } else {
            out.measured = false;
            return out;
        }
    }
    return out;
}

double joined_integrated_lufs(std::int64_t sample_rate,
                              std::span<const StretchLoudness> stretches) {
    bool measured = loudness_measurable(sample_rate);
    for (const StretchLoudness& s : stretches) measured = measured && s.measured;
    if (!measured) return std::numeric_limits<double>::quiet_NaN();
    // libebur128's gates, computed as it computes them.
    const double absolute_gate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
    double sum = 0;
    std::size_t above = 0;
    for (const StretchLoudness& s : stretches)
        for (double e : s.block_energies)
            if (e >= absolute_gate) {
                sum += e;
                ++above;
            }
    if (above == 0) return -HUGE_VAL;
    const double relative_gate = sum / static_cast<double>(above) * std::pow(10.0, -10.0 / 10.0);
    double gated = 0;
    std::size_t counted = 0;
    for (const StretchLoudness& s : stretches)
        for (double e : s.block_energies)
            if (e >= absolute_gate && e >= relative_gate) {
                gated += e;
                ++counted;
            }
    return counted > 0 ? loudness_of(gated / static_cast<double>(counted)) : -HUGE_VAL;
}

}  // namespace quorvane
