/*
 * Builds a non-modal progress dialog with its own Cancel button and decides itself what Return,
 * Enter and Escape do, leaving other keys to QProgressDialog.
 */
#include "render_progress_dialog.h"

#include <QKeyEvent>
#include <QPushButton>

namespace quorvane::panel {

RenderProgressDialog::RenderProgressDialog(const QString& label, int steps, QWidget* parent)
    : QProgressDialog(label, QString(), 0, steps, parent) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);  // Return does not press it, even when it has the focus
    cancel->setDefault(false);
    setCancelButton(cancel);
    setWindowTitle(QStringLiteral("Rendering"));
    setWindowModality(Qt::NonModal);
    // Reaching the last step neither hides nor resets the dialog; RenderRunner::end() deletes it.
    setAutoClose(false);
    setAutoReset(false);
}

void RenderProgressDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        // The same signal as the Cancel button's, which RenderRunner connects to its cancel().
        emit canceled();
        return;
    default:
        QProgressDialog::keyPressEvent(event);
    }
}

}  // namespace quorvane::panel
