#pragma once

#include "play_take.h"

namespace quorvane::cli {

// The whole command line of quorvane-render (and of quorvane-play, which it hands --play over
// to): parses `argv`, does what it asks and returns the exit status. `playback` says how this
// program carries out --play.
int run_command(int argc, char** argv, const Playback& playback);

}  // namespace quorvane::cli
