#pragma once

#include <QVariant>

class QObject;

namespace quorvane::panel {

// What assistive technology learns of the panel's controls: every knob and switch is one
// accessible object whose name is its caption and whose value is what it shows; a rotary knob
// also offers its number, range and step. Installed once, by the first control built.
void install_control_accessibility();

// Tells assistive technology that a control's value changed (nothing when none listens).
void announce_value(QObject& control, const QVariant& value);

}  // namespace quorvane::panel
