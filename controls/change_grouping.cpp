/*
 * Joins a gesture's changes pairwise: 3 to 4, then 4 to 5, becomes 3 to 5.
 */
#include "controls/change_grouping.h"

namespace quorvane::controls {

bool merge_knob_change(KnobChange& into, const KnobChange& next) {
    if (into.key != next.key || into.gesture != next.gesture) return false;
    into.after = next.after;
    return true;
}

}  // namespace quorvane::controls
