#pragma once

#include <cstdint>
#include <vector>

namespace quorvane {

// Where a stereo take places the drone's layers: each layer's gains on the left and the right.
// The main tone stays in the centre at the mono take's level on both sides; a layer at position
// p (-1 left to 1 right) takes the constant-power pair sqrt(2) (cos, sin) of pi/4 (1 + p), so
// that its power over both sides is the same wherever it stands, and in the centre it is the
// mono take's on each side (exactly 1: a width of 0 would give the mono take twice). Only the
// levels differ between the sides, never a phase, so left and right summed never cancel: a
// layer at either edge loses 3 dB in the sum, one in the centre none.
struct LayerGains {
    double left = 1.0;
    double right = 1.0;
};

// The places of `layers` layers for a width of `width_percent` (0 to 100): spread evenly over
// +-width, the first layer at one edge and the last at the other, in layer order; a single
// layer at one edge. Which edge the first takes is drawn from the seed, so the same seed and
// layer count always give the same places. Empty for a width of 0 (a mono take).
std::vector<LayerGains> layer_gains(std::uint64_t seed, std::int64_t layers, double width_percent);

}  // namespace quorvane
