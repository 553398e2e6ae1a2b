#pragma once

#include "take_value/take.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::cli {

// The name quorvane-render hands --play over under: quorvane-play, run with it as its first
// argument, speaks as the program the user ran.
inline constexpr std::string_view handing_over_program = "quorvane-render";

// Runs quorvane-play (found relative to this program's own file) with the same arguments, or
// throws Error when it cannot.
void hand_over_play(char** argv);

// An interrupt (Ctrl-C, a termination request): the flag the signal handler raises, and a pipe
// it writes a byte to, for an event loop to wait on.
struct Interrupt {
    const std::atomic<bool>& raised;
    int fd = -1;
};

// Plays `take` (its seed chosen) on the system's default audio output from
// `from_seconds` to its end, a stereo take as a two-channel stream; with an output path, records
// the very same take to that file
// meanwhile, in the same flow (the part before `from_seconds` unheard), a lossy preview at
// `quality` (nothing: its container's default). Returns when the sound
// has ended: true when a file was written and is in place. An interrupt stops the sound, and a
// recording not yet complete (Cancelled, no file); a take already in place stays, and the return
// says so. Throws Error when there is no audio output, the take could not record its card, or
// playing or recording fails (either stops both, and no file is left); UsageError when the
// position lies outside the take. `program` is the name its line on standard error begins with.
bool play_take(std::string_view program, const Take& take, double from_seconds,
               const std::optional<std::string>& output, std::optional<double> quality,
               bool talk, const Interrupt& interrupt);

// How a program carries out --play: quorvane-render, which does not load the sound libraries,
// hands the whole command over to quorvane-play, which plays in its own process. Each program's
// main says which it is (render_main.cpp, play_main.cpp).
struct Playback {
    void (*hand_over)(char** argv) = nullptr;
    decltype(&play_take) play = nullptr;
};

}  // namespace quorvane::cli
