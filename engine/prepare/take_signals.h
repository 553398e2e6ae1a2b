#pragma once

#include "prepared_drone.h"
#include "render_control.h"
#include "render/drone_signal.h"
#include "render/render_plan.h"

#include <cstdint>
#include <span>

namespace quorvane {

// What a take alone and the takes of a piece are both made of (prepared_take.cpp).

// The whole-signal passes of one take's plan with `seed`, reporting progress over [0, share).
// `keep_whole_sum`: a short take keeps the wander's whole running sum, which its blocks read
// rather than make again; without it only the carries stay, for the same samples in far less
// memory (a piece's takes, of which a few are held at once).
PreparedDrone prepare_planned(RenderPlan plan, std::uint64_t seed, double stereo_width,
                              const RenderControl& control, double share,
                              bool keep_whole_sum = true);

// The drone's samples [first, first + out.size()), after the peak limit: what drone_samples gives.
void limited_block(const DroneSignal& s, double limit, std::int64_t first, std::span<double> out);

// The drone past the take's end, for a crossfade into what follows (a loop's head, the next take
// of a piece): the take's signal going on for `extra` samples at the same pace (the same time step
// and drift slope), its wander (the take's own mean and scale) and its glitch selection carried on
// past the end with the same draws. The take's own state is only read: its samples stay as they
// are.
DroneSignal continued_signal(const DroneSignal& s, std::int64_t extra);

}  // namespace quorvane
