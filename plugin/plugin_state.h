#pragma once

#include <lv2/state/state.h>

namespace quorvane::lv2 {

// The session's part of a take: the card (as a card file holds it), the seed, the ends and the
// stereo width, so that a reopened session plays the same take.
const LV2_State_Interface& state_interface();

}  // namespace quorvane::lv2
