#pragma once

#include <QString>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace quorvane::panel {

class KnobCanvas;

// The three children both knob kinds are built from, stacked and centred in their frame: caption,
// canvas and value entry.
struct KnobParts {
    QLabel* caption;
    KnobCanvas* canvas;
    QLineEdit* entry;
};

KnobParts build_knob_parts(QFrame& frame, const QString& caption, int size);

// The key that applies typed text: Return, or Enter on the keypad, which users press alike.
bool is_return(const QKeyEvent& event);

}  // namespace quorvane::panel
