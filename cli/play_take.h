#pragma once

#include "params/param_set.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::cli {

// In quorvane-render: runs quorvane-play (beside it) with the same arguments, or throws Error when
// it cannot. In quorvane-play, which plays itself: nothing.
void hand_over_play(char** argv);

// Plays the take of (params, seed) on the system's default audio output from `from_seconds` to
// its end; with an output path, renders the very same take to that file meanwhile. Returns when
// both are done. Raising `interrupted` stops both (RenderCancelled, no file). Throws Error when
// there is no audio output, the position lies past the take's end, or playing or rendering fails.
void play_take(const ParamSet& params, std::uint64_t seed, double from_seconds,
               const std::optional<std::string>& output, bool talk,
               const std::atomic<bool>& interrupted);

}  // namespace quorvane::cli
