#pragma once

#include "render_plan.h"

namespace quorvane {

// The second slow modulation is heard at 0.8 of its depth; the first at its full depth.
inline constexpr double fm_depth_factor = 0.8;

// The pitch movement PM in hertz at one moment, shared by the main tone and every layer: the linear
// drift, the two slow modulations (given as their sines) and the wander, summed in this order and
// scaled by the tape factor. Every path that needs the pitch (the render's blocks, the take's pitch
// curve) forms it here, so that they agree to the last bit.
[[gnu::always_inline]] inline double pitch_movement_hz(const RenderPlan& p, double drift_hz,
                                                       double osc_sine, double fm_sine,
                                                       float wander_hz) {
    const double osc = p.osc_depth_hz * osc_sine;
    const double fm = (p.fm_depth_hz * fm_sine) * fm_depth_factor;
    return (((drift_hz + osc) + static_cast<double>(wander_hz)) + fm) * p.pitch_speed;
}

}  // namespace quorvane
