#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane {

// A change of the take while it plays is crossfaded over this long, so that it does not click.
inline constexpr double crossfade_seconds = 0.010;

// The crossfade's length in frames at `rate`: never none, however low the rate.
std::int64_t crossfade_frames(std::int64_t rate);

// The incoming take's share at step j of a crossfade of `length` steps (frames: both channels of
// one take the same share): a raised cosine rising from near 0 to near 1, so that the two shares
// always add up to one.
double crossfade_gain(std::int64_t j, std::int64_t length);

// Fades `old` out under `block`, in place, from step `done` of a crossfade of `length` steps: the
// frames of `old` (interleaved, `channels` samples each, at most as many as `block` holds) are
// mixed into the first frames of `block`, every sample of a frame by the same share.
void crossfade(std::span<double> block, std::span<const double> old, std::int64_t done,
               std::int64_t length, std::size_t channels);

}  // namespace quorvane
