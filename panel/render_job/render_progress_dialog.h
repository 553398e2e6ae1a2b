#pragma once

#include <QProgressDialog>

namespace quorvane::panel {

// The progress of a render. Its Cancel button, Escape and its own close button cancel; Return and
// Enter do nothing, so a key meant for the panel cannot throw a render away. It is not modal, so
// that the main window can still be closed (which cancels the render); the panel itself takes no
// input meanwhile (InputLock).
class RenderProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    RenderProgressDialog(const QString& label, int steps, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvane::panel
