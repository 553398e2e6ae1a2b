#pragma once

#include "params/param_set.h"

#include <cstdint>

namespace quorvane::controls {

// Which changes of one knob make one undo step: everything from a press until the next gesture
// (a drag, and a double-click with the press before it), one burst of wheel notches, and each
// other gesture (typed text applied, a key step) alone. Each gesture gets a serial number;
// changes with the same serial belong together.
class GestureGrouping {
public:
    // A gesture that stands alone or starts a group: a press, a key step, typed text.
    std::uint64_t begin() {
        in_wheel_ = false;
        return ++serial_;
    }
    // A wheel event: continues the current burst unless the reader says a new one began or
    // another gesture came between.
    std::uint64_t wheel(bool new_burst) {
        if (new_burst || !in_wheel_) ++serial_;
        in_wheel_ = true;
        return serial_;
    }
    // Continues whatever gesture is under way (a double-click after its first press).
    std::uint64_t current() const { return serial_; }

private:
    std::uint64_t serial_ = 0;
    bool in_wheel_ = false;
};

// One change of a knob as undo keeps it: the key, its value before and after, and the gesture it
// belongs to.
struct KnobChange {
    PatchKey key;
    Value before;
    Value after;
    std::uint64_t gesture = 0;
};

// Joins `next` into `into` when both come from the same gesture on the same knob; `into` then
// runs from its own `before` to next's `after`. Returns whether it joined.
bool merge_knob_change(KnobChange& into, const KnobChange& next);

// A change that ends where it began (a drag back to its start) is no step at all.
inline bool changes_nothing(const KnobChange& c) { return c.before == c.after; }

}  // namespace quorvane::controls
