#pragma once

#include "params/param_set.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::cli {

// Runs quorvane-play (beside this program) with the same arguments, or throws Error when it
// cannot.
void hand_over_play(char** argv);

// Plays the take of (params, seed) on the system's default audio output from `from_seconds` to
// its end; with an output path, renders the very same take to that file meanwhile. Returns when
// both are done: true when a file was written and is in place. Raising `interrupted` stops the
// sound, and the render while it runs (RenderCancelled, no file); a take already in place stays,
// and the return says so. Throws Error when there is no audio output, the take could not record
// its card, or playing or rendering fails; UsageError when the position lies outside the take.
bool play_take(const ParamSet& params, std::uint64_t seed, double from_seconds,
               const std::optional<std::string>& output, bool talk,
               const std::atomic<bool>& interrupted);

// How a program carries out --play: quorvane-render, which does not load the sound libraries,
// hands the whole command over to quorvane-play, which plays in its own process. Each program's
// main says which it is (render_main.cpp, play_main.cpp).
struct Playback {
    void (*hand_over)(char** argv) = nullptr;
    decltype(&play_take) play = nullptr;
};

}  // namespace quorvane::cli
