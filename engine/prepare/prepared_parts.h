#pragma once

#include "render/drone_signal.h"

namespace quorvane {

// What a PreparedDrone holds: the signal's read-only state and the peak limit's factor (1 when the
// limit does not act).
struct PreparedParts {
    DroneSignal signal;
    double limit_scale = 1.0;
};

}  // namespace quorvane
