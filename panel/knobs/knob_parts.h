#pragma once

#include <QString>

#include <optional>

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

// The steps a key in a knob's entry turns the knob by, as in a spin box: Up and Down one,
// PageUp and PageDown ten; nothing for any other key (Home and End keep their editing meaning).
std::optional<int> entry_key_steps(const QKeyEvent& event);

// Whether Undo or Redo, pressed in `entry`, belongs to the window rather than to the text field:
// the field keeps them only while an edit is pending, that is while its text differs from
// `shown`, the value the knob shows.
bool undo_belongs_to_window(const QLineEdit& entry, const QString& shown, const QKeyEvent& event);

}  // namespace quorvane::panel
