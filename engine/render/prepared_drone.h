#pragma once

#include "drone_signal.h"
#include "render_drone.h"

#include <cstdint>
#include <span>

namespace quorvane {

// A render made ready to give any stretch of its samples: the passes that need the whole signal
// (the wander's running sum, the dropouts and, when the settings leave it open, the peak) are done,
// and every block after that is a pure function of its position. What audition and the take's
// pictures build on; render_drone writes the same samples to its file.
struct PreparedDrone {
    DroneSignal signal;
    double limit_scale = 1.0;  // the peak limit's factor, 1 when it does not act

    const RenderPlan& plan() const { return signal.plan; }
    std::uint64_t seed() const { return signal.seed; }
};

// Reads and checks the parameter set as render_drone does and runs the whole-signal passes, with
// control's seed (or a fresh one), threads, progress and cancel flag. Throws Error as render_drone
// does, RenderCancelled when cancelled.
PreparedDrone prepare_drone(const ParamSet& params, const RenderControl& control = {});

// Samples [first, first + out.size()) exactly as render_drone hands them to the file (after the
// gain and the peak limit, before the file's conversion). Thread-safe for a shared drone; the
// range must lie within the plan's total_samples.
void drone_samples(const PreparedDrone& drone, std::int64_t first, std::span<double> out);

}  // namespace quorvane
