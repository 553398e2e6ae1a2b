#pragma once

#include "params/param_set.h"

#include <vector>

namespace quorvane::panel {

class KnobBase;

// One entry of the knob registry: the key and the knob built for it. The window's widget tree
// owns the knob; the registry only refers to it.
struct RegisteredKnob {
    PatchKey key;
    KnobBase* knob;
};

// KNOB_WIDGETS: the thirteen knobs in the order they were built, which is the order a loaded
// patch card sets them in. Switches are not in it.
using KnobRegistry = std::vector<RegisteredKnob>;

}  // namespace quorvane::panel
