#pragma once

#include <cstddef>

namespace quorvane::audition {

// In frames: enough for start_ahead_seconds and a block at 96000 frames per second.
inline constexpr std::size_t ring_capacity = 32768;
inline constexpr std::size_t largest_block = 2048;

}  // namespace quorvane::audition
