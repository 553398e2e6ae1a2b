#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QUndoStack;

namespace quorvane::panel {

// Undo and Redo pressed in one of the window's own text fields (the output file name) undo what
// was done last: the field's typing while the field holds text typed since the history's last
// step, the history's step otherwise (a preset loaded from the menu, a knob turned), wherever the
// focus came back to afterwards. As in a knob's entry, the field keeps them while its text
// differs from what it held when the history last changed, and its own undo reaches back to
// that moment only.
class FieldUndo : public QObject {
    Q_OBJECT
public:
    FieldUndo(QLineEdit& field, QUndoStack& history);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void history_changed();

    QLineEdit& field_;
    QString text_at_step_;  // the field's text when the history last changed
};

}  // namespace quorvane::panel
