/*
 * Reads a prepared drone's shared parts, either as a block of samples scaled by the limit factor
 * or as the main tone's pitch at one sample, worked out without rendering any audio.
 */
#include "prepared_drone.h"

#include "render/pitch_movement.h"
#include "prepared_parts.h"
#include "render/wander.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace quorvane {

PreparedDrone::PreparedDrone(std::shared_ptr<const PreparedParts> parts)
    : parts_(std::move(parts)) {}

const RenderPlan& PreparedDrone::plan() const { return parts_->signal.plan; }

std::uint64_t PreparedDrone::seed() const { return parts_->signal.seed; }

void drone_samples(const PreparedDrone& drone, std::int64_t first, std::span<double> out) {
    const PreparedParts& d = drone.parts();
    make_block(d.signal, first, out);
    // A factor of exactly 1 would change no sample, so the pass is skipped.
    if (d.limit_scale != 1.0)
        for (double& x : out) x *= d.limit_scale;
}

double main_tone_hz(const PreparedDrone& drone, std::int64_t n) {
    // The steps of the render, term by term and in the same order, for one sample.
    const RenderPlan& p = drone.plan();
    const Wander& w = drone.parts().signal.wander;
    const double two_pi = 2.0 * std::numbers::pi;
    const std::int64_t total = p.total_samples;
    // The step is divided out first: n * duration / total could round differently.
    const double t = static_cast<double>(n) * (p.duration_seconds / static_cast<double>(total));
    // The last sample takes the full amount directly, free of rounding; with 5 samples and 2 Hz, n
    // = 1 gives 0.5 and n = 4 gives 2. A single sample gets 0, with no division by zero.
    const double drift =
        n < total - 1 ? static_cast<double>(n) * (p.drift_amount_hz / static_cast<double>(total - 1))
                      : (total > 1 ? p.drift_amount_hz : 0.0);
    std::unique_ptr<float[]> storage;
    const float sum = *wander_sums(drone.seed(), w, n, 1, storage);
    const double pitch_mod =
        pitch_movement_hz(p, drift, std::sin((two_pi * p.osc_rate_hz) * t),
                          std::sin((two_pi * p.fm_rate_hz) * t), w.value(sum));
    return static_cast<double>(p.base_frequency) * p.pitch_speed + pitch_mod;
}

}  // namespace quorvane
