#pragma once

#include "knobs/knob_base.h"
#include "params/param_set.h"

#include <QObject>

namespace quorvane::panel::testing {

// Keeps `params` holding what `knob` shows, as the window does: the value the knob starts with,
// then every value it shows.
inline void keep_values(KnobBase& knob, ParamSet& params) {
    params.set(knob.name(), knob.value());
    QObject::connect(&knob, &KnobBase::value_shown, &knob,
                     [&params](PatchKey key, const Value& value) { params.set(key, value); });
}

}  // namespace quorvane::panel::testing
