/*
 * Looks up and derives data from the constant CONTROL_TABLE by linear search or a single pass,
 * keeping no state of its own.
 */
#include "controls/control_table.h"

#include "base/error.h"

#include <algorithm>

namespace quorvane::controls {

const ControlInfo& control_for(PatchKey key) {
    const auto it = std::find_if(CONTROL_TABLE.begin(), CONTROL_TABLE.end(),
                                 [key](const ControlInfo& c) { return c.key == key; });
    if (it == CONTROL_TABLE.end()) throw Error("no control for patch key");
    return *it;
}

std::array<PatchKey, knob_count> knob_registry_order() {
    std::array<PatchKey, knob_count> order{};
    std::size_t n = 0;
    // The array has no bounds check here: the table's 18 rows less its 5 switches must fill
    // exactly knob_count = 13 places.
    for (const ControlInfo& c : CONTROL_TABLE) {
        if (c.kind != ControlKind::switch_) order[n++] = c.key;
    }
    return order;
}

std::string default_caption(std::string_view key_name) {
    std::string caption(key_name);
    std::replace(caption.begin(), caption.end(), '_', ' ');
    return caption;
}

}  // namespace quorvane::controls
