#include "stretch_loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace quorvane {
namespace {

// libebur128's conversion, written as it writes it.
double loudness_of(double energy) { return 10 * (std::log(energy) / std::log(10.0)) - 0.691; }

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// BS.1770's K-weighting as libebur128 designs it for a rate: the high shelf of the head, then
// the high-pass of the revised low-frequency B-curve.
struct KWeighting {
    Biquad shelf;
    Biquad high_pass;
};

KWeighting k_weighting(std::int64_t sample_rate) {
    const double rate = static_cast<double>(sample_rate);
    KWeighting k{};
    {
        const double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
        const double K = std::tan(std::numbers::pi * f0 / rate);
        const double Vh = std::pow(10.0, G / 20.0);
        const double Vb = std::pow(Vh, 0.4996667741545416);
        const double a0 = 1.0 + K / Q + K * K;
        k.shelf = {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0,
                   (Vh - Vb * K / Q + K * K) / a0, 2.0 * (K * K - 1.0) / a0,
                   (1.0 - K / Q + K * K) / a0};
    }
    {
        const double f0 = 38.13547087602444, Q = 0.5003270373238773;
        const double K = std::tan(std::numbers::pi * f0 / rate);
        k.high_pass = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / (1.0 + K / Q + K * K),
                       (1.0 - K / Q + K * K) / (1.0 + K / Q + K * K)};
    }
    return k;
}

// One channel's filter memory: each biquad's last two inputs and outputs.
struct Memory {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // the shelf's
    double h1 = 0, h2 = 0;                  // the high-pass's outputs (its inputs are y1, y2)

    // Left below the smallest normal number, a decaying memory would be slow to compute with,
    // to no effect on any energy (as libebur128 flushes it).
    void flush() {
        for (double* v : {&x1, &x2, &y1, &y2, &h1, &h2})
            if (std::fabs(*v) < std::numeric_limits<double>::min()) *v = 0;
    }
};

// K-weights frames [0, frames) of `in` (`Channels` interleaved) and returns the sum of the
// squares of all channels' weighted samples. The products that wait for the last output come
// last, so that each sample waits for one multiplication and one addition.
template <std::size_t Channels>
double weighted_energy(const KWeighting& k, std::array<Memory, Channels>& m, const double* in,
                       std::size_t frames) {
    const Biquad s = k.shelf, h = k.high_pass;
    std::array<double, Channels> sum{};
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < Channels; ++c) {
            Memory& v = m[c];
            const double x = in[i * Channels + c];
            const double y = (s.b0 * x + s.b1 * v.x1 + s.b2 * v.x2 - s.a2 * v.y2) - s.a1 * v.y1;
            // The high-pass's numerator is 1, -2, 1.
            const double z = ((y - 2.0 * v.y1 + v.y2) - h.a2 * v.h2) - h.a1 * v.h1;
            v.x2 = v.x1;
            v.x1 = x;
            v.y2 = v.y1;
            v.y1 = y;
            v.h2 = v.h1;
            v.h1 = z;
            sum[c] += z * z;
        }
    double total = 0;
    for (std::size_t c = 0; c < Channels; ++c) total += sum[c];
    return total;
}

template <std::size_t Channels>
StretchLoudness measure(std::int64_t sample_rate, std::int64_t from, std::int64_t first,
                        std::int64_t end, std::span<const double> samples) {
    StretchLoudness out;
    const KWeighting k = k_weighting(sample_rate);
    std::array<Memory, Channels> memory{};
    const std::int64_t step = loudness_step(sample_rate);
    std::vector<double> tenths;  // the energy of each 100 ms, from `from` on
    for (std::int64_t grid = from + step; grid <= end; grid += step) {
        tenths.push_back(weighted_energy<Channels>(
            k, memory, samples.data() + static_cast<std::size_t>(grid - step - from) * Channels,
            static_cast<std::size_t>(step)));
        for (Memory& m : memory) m.flush();
        if (grid < first + step || grid < 4 * step) continue;
        const std::size_t n = tenths.size();
        const double sum = tenths[n - 4] + tenths[n - 3] + tenths[n - 2] + tenths[n - 1];
        out.block_energies.push_back(sum / static_cast<double>(4 * step));
    }
    return out;
}

}  // namespace

std::int64_t loudness_step(std::int64_t sample_rate) { return (sample_rate + 5) / 10; }

bool loudness_measurable(std::int64_t sample_rate) {
    return sample_rate >= min_loudness_rate && sample_rate <= std::numeric_limits<long>::max();
}

StretchLoudness measure_stretch(std::int64_t sample_rate, int channels, std::int64_t from,
                                std::int64_t first, std::int64_t end,
                                std::span<const double> samples) {
    if (!loudness_measurable(sample_rate)) return StretchLoudness{{}, false};
    return channels == 2 ? measure<2>(sample_rate, from, first, end, samples)
                         : measure<1>(sample_rate, from, first, end, samples);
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
