#pragma once

#include "render_drone.h"
#include "render_plan.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quorvane {

struct PreparedParts;  // the engine's own: the signal's state and the peak limit's factor

// A render made ready to give any stretch of its samples: the passes that need the whole signal
// (the wander's running sum, the dropouts and, when the settings leave it open, the peak) are done,
// and every block after that is a pure function of its position. What audition and the take's
// pictures build on; render_drone writes the same samples to its file. A small value: copies share
// one read-only state, so any number of threads may use them at once.
class PreparedDrone {
public:
    explicit PreparedDrone(std::shared_ptr<const PreparedParts> parts);

    const RenderPlan& plan() const;
    std::uint64_t seed() const;
    const PreparedParts& parts() const { return *parts_; }

private:
    std::shared_ptr<const PreparedParts> parts_;
};

// Reads and checks the parameter set as render_drone does and runs the whole-signal passes, with
// control's seed (or a fresh one), threads, progress and cancel flag. Throws Error as render_drone
// does, RenderCancelled when cancelled.
PreparedDrone prepare_drone(const ParamSet& params, const RenderControl& control = {});

// Samples [first, first + out.size()) exactly as render_drone hands them to the file (after the
// gain and the peak limit, before the file's conversion). Thread-safe for a shared drone; the
// range must lie within the plan's total_samples.
void drone_samples(const PreparedDrone& drone, std::int64_t first, std::span<double> out);

// The main tone's momentary frequency in hertz, b + PM[n]: the base times the tape factor plus the
// pitch movement, exactly as the render forms it for sample n. Costs at most one wander segment's
// draws.
double main_tone_hz(const PreparedDrone& drone, std::int64_t n);

}  // namespace quorvane
