/*
 * Builds the widgets a knob shows and classifies the keys pressed in its entry. build_knob_parts
 * creates and stacks the children but connects none of their signals, so wiring them up is the
 * caller's part. The key functions keep no state and change nothing: they judge one event, and the
 * caller acts on the answer.
 */
#include "knob_parts.h"

#include "controls/knob_steps.h"
#include "look/colours.h"
#include "look/fonts.h"
#include "knob_canvas.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvane::panel {

namespace {
constexpr int entry_chars = 8;
constexpr int gap_around_canvas = 2;  // under the caption and above the entry
}  // namespace

// The frame is the parent of all three children and deletes them with itself, so the returned
// pointers must not be used after it is gone.
KnobParts build_knob_parts(QFrame& frame, const QString& caption, int size) {
    paint_background(frame, colour(altec_green));

    frame.setAccessibleName(caption);
    auto* label = new QLabel(caption, &frame);
    label->setFont(courier(9, true));
    label->setAlignment(Qt::AlignHCenter);

    auto* canvas = new KnobCanvas(size, &frame);

    auto* entry = new QLineEdit(&frame);
    entry->setFont(courier(9, false));
    entry->setAlignment(Qt::AlignHCenter);
    // Measured with the entry's own font, so this has to follow setFont.
    entry->setFixedWidth(line_edit_width_for_chars(*entry, entry_chars));
    entry->setAccessibleName(caption);  // the entry is what takes the focus

    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap_around_canvas);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addWidget(canvas, 0, Qt::AlignHCenter);
    column->addWidget(entry, 0, Qt::AlignHCenter);
    return {label, canvas, entry};
}

bool is_return(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

std::optional<int> entry_key_steps(const QKeyEvent& event) {
    // Keypad arrows count as arrows; with a modifier the key means something else (Shift+Up
    // selects text).
    const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeypadModifier;
    if (others != Qt::NoModifier) return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Up: return 1;
    case Qt::Key_Down: return -1;
    case Qt::Key_PageUp: return controls::page_steps;
    case Qt::Key_PageDown: return -controls::page_steps;
    default: return std::nullopt;
    }
}

// With `shown` at "440" and the entry reading "440", Ctrl+Z goes to the window; with the entry at
// "44" it stays with the field. Text retyped to match `shown` counts as no pending edit.
bool undo_belongs_to_window(const QLineEdit& entry, const QString& shown, const QKeyEvent& event) {
    const bool undo_or_redo =
        event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
        QKeySequence(event.keyCombination()) == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    return undo_or_redo && entry.text() == shown;
}

}  // namespace quorvane::panel
