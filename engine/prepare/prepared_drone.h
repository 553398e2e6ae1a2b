#pragma once

#include "render_control.h"
#include "render/render_plan.h"
#include "take_value/take.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quorvane {

struct PreparedParts;  // the engine's own: the signal's state and the peak limit's factor

// A render made ready to give any stretch of its samples: the passes that need the whole signal
// (the wander's running sum, the dropouts and, when the settings leave it open, the peak) are done,
// and every block after that is a pure function of its position. What a PreparedTake and the
// take's pictures build on. A small value: copies share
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

// Reads and checks the take's parameter set and stereo width as plan_take does and runs the
// whole-signal passes with its seed (or a fresh one), and control's threads, progress and cancel
// flag; the take's ends play no part. Throws Error as plan_take does, RenderCancelled when
// cancelled.
PreparedDrone prepare_drone(const Take& take, const RenderControl& control = {});

// The drone's samples [first, first + out.size()) after the gain and the peak limit: a take's
// samples before its ends. Thread-safe for a shared drone; the
// range must lie within the plan's total_samples.
void drone_samples(const PreparedDrone& drone, std::int64_t first, std::span<double> out);

// The main tone's momentary frequency in hertz, b + PM[n]: the base times the tape factor plus the
// pitch movement, exactly as the render forms it for sample n. Costs at most one wander segment's
// draws.
double main_tone_hz(const PreparedDrone& drone, std::int64_t n);

}  // namespace quorvane
