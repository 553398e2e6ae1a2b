#pragma once

#include "params/param_set.h"

namespace quorvane::controls {

// What the panel's control for `key` makes of a value written under that key, as its knob's
// set_value would: rotary keys become their normalised whole number (TypeError for a value that
// is no number, true or false); bit_depth becomes the label its text form names, or stays as
// given when it names none; switch keys stay as given (their text comes from switch_text).
Value knob_normalised(PatchKey key, const Value& v);

// The parameter set as the panel holds it right after start-up: the defaults, each knob key
// normalised by its knob (which leaves the defaults unchanged).
ParamSet panel_start_params();

}  // namespace quorvane::controls
