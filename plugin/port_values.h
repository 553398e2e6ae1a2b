#pragma once

#include "params/param_set.h"
#include "params/value.h"
#include "take_value/take.h"

#include <cstddef>

namespace quorvane::lv2 {

// A control port's value as the take holds it: a patch key's whole number or label, the seed, an
// end in seconds, the stereo width. Values beyond a port's range are held to it; a value that is
// no number counts as the port's default.
Value key_value_of_port(PatchKey key, double port_value);

// Sets the part of `take` that control port `port` stands for; other ports change nothing.
void apply_port(Take& take, std::size_t port, double port_value);

// The value port `port` shows for a key of `params` (a preset's port values). Throws Error, naming
// the key, for a value no port value stands for: a label that is none of the key's options, a
// knob's value outside its range.
double port_value_of_key(const ParamSet& params, PatchKey key);

// Whether a port's value changes the take (the patch keys, the seed, the ends and the width).
bool port_is_take_value(std::size_t port);

}  // namespace quorvane::lv2
