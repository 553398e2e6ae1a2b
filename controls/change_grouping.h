#pragma once

#include "params/param_set.h"

#include <cstdint>

namespace quorvane::controls {

// Which changes of one knob make one undo step: a press with the drag after it, a double-click
// with the click before it, one burst of wheel notches, and each other gesture (typed text
// applied, a key step) alone. Each gesture gets a serial number; changes with the same serial
// belong together.
class GestureGrouping {
public:
    // A gesture that stands alone: a key step, typed text applied.
    std::uint64_t begin() { return next(Kind::other); }
    // A press on the face: it and the drag that follows are one gesture.
    std::uint64_t press() { return next(Kind::press); }
    // A double-click joins the press just before it (its first click); without one it stands
    // alone.
    std::uint64_t double_click() {
        if (last_ != Kind::press) ++serial_;
        last_ = Kind::other;
        return serial_;
    }
    // A wheel event: continues the current burst unless the reader says a new one began or
    // another gesture came between.
    std::uint64_t wheel(bool new_burst) {
        if (new_burst || last_ != Kind::wheel) ++serial_;
        last_ = Kind::wheel;
        return serial_;
    }
    // The gesture under way.
    std::uint64_t current() const { return serial_; }

private:
    enum class Kind { other, press, wheel };
    std::uint64_t next(Kind kind) {
        last_ = kind;
        return ++serial_;
    }

    std::uint64_t serial_ = 0;
    Kind last_ = Kind::other;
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
