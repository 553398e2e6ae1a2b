#pragma once

#include "play_take.h"

#include <string_view>

namespace quorvane::cli {

// The whole command line of quorvane-render (and of quorvane-play, which it hands --play over
// to): parses `argv`, does what it asks and returns the exit status. `program` is the name its
// messages, --help and --version give ("quorvane-render"); `playback` says how this program
// carries out --play.
int run_command(std::string_view program, int argc, char** argv, const Playback& playback);

}  // namespace quorvane::cli
