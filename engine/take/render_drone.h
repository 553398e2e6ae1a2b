#pragma once

#include "flow/take_flow.h"
#include "params/param_set.h"
#include "prepare/render_control.h"

#include <string>

namespace quorvane {

// Renders the take that `params` and control describe into a file at `output_path` (relative
// paths against the working directory), WAV or FLAC as its name says (take_container.h), of one
// channel, or two for a stereo take (control.stereo_width above 0), recording `patch_card` (the
// patch as its card is written; empty: none) with the seed, the ends and the stereo width: the
// take flow with the file as its one sink. The take always has the plan's length. Reads params,
// never writes it. The file appears only once the whole render has succeeded: a failed or
// cancelled render leaves no partial file and an existing file at the path untouched. Throws
// Error with a readable text on any failure.
RenderSummary render_drone(const ParamSet& params, const std::string& output_path,
                           const RenderControl& control = {}, const std::string& patch_card = {});

}  // namespace quorvane
