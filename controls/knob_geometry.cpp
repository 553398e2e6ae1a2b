/*
 * Turns a ratio into an indicator's end point by clamping it, mapping it to an angle and
 * projecting that angle from the knob's centre.
 */
#include "controls/knob_geometry.h"

#include "params/clamp.h"

#include <cmath>
#include <numbers>

namespace quorvane::controls {

CanvasPoint indicator_end(double ratio, int size) {
    const double r = clamp(ratio, 0.0, 1.0);
    const double theta = (210.0 + r * 120.0) * std::numbers::pi / 180.0;
    const double c = knob_center(size);
    const double radius = knob_radius(size);
    return {c + radius * std::cos(theta), c + radius * std::sin(theta)};
}

}  // namespace quorvane::controls
