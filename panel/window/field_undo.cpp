#include "field_undo.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QUndoStack>

namespace quorvane::panel {

namespace {

bool is_undo_or_redo(const QKeyEvent& event) {
    return event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
           QKeySequence(event.keyCombination()) == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

}  // namespace

FieldUndo::FieldUndo(QLineEdit& field, QUndoStack& history)
    : QObject(&field), field_(field), text_at_step_(field.text()) {
    connect(&history, &QUndoStack::indexChanged, this, &FieldUndo::history_changed);
    field.installEventFilter(this);
}

void FieldUndo::history_changed() {
    // The field's own undo starts afresh: what was typed before the history's step is older
    // than it, and Undo in the field reaches the step before it.
    text_at_step_ = field_.text();
    const int cursor = field_.cursorPosition();
    field_.setText(text_at_step_);
    field_.setCursorPosition(cursor);
}

bool FieldUndo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &field_ && event->type() == QEvent::ShortcutOverride &&
        field_.text() == text_at_step_ &&
        is_undo_or_redo(*static_cast<QKeyEvent*>(event))) {
        event->ignore();  // the field would take it for its own undo
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvane::panel
