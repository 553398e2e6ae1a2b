/*
 * Applies each control's own rules to a value without a widget, and builds the starting parameters
 * by passing the defaults through them.
 */
#include "controls/panel_params.h"

#include "controls/control_table.h"
#include "controls/discrete_rules.h"
#include "controls/rotary_rules.h"

namespace quorvane::controls {

Value knob_normalised(PatchKey key, const Value& v) {
    const ControlInfo& control = control_for(key);
    switch (control.kind) {
        case ControlKind::rotary:
            return normalise_rotary(control.range, rotary_number(v, patch_key_name(key)));
        case ControlKind::discrete: {
            // A temporary knob lends its matching rules; its initial selection is irrelevant,
            // since option() is read only after set_value has succeeded.
            DiscreteKnobState knob(control, Value{});
            return knob.set_value(v) ? Value(knob.option()) : v;
        }
        case ControlKind::switch_:
            break;
    }
    return v;
}

ParamSet panel_start_params() {
    ParamSet params;
    for (PatchKey key : knob_registry_order()) params.set(key, knob_normalised(key, params[key]));
    return params;
}

}  // namespace quorvane::controls
