/*
 * Filters events for the whole application while an InputLock exists: the constructor installs it
 * on qApp, the destructor takes it off. eventFilter handles Escape first, then swallows what
 * is_input lists when it is bound for the locked window.
 */
#include "input_lock.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace quorvane::panel {

namespace {

bool is_input(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

}  // namespace

InputLock::InputLock(QWidget& window, std::function<void()> on_escape)
    : window_(window.window()), on_escape_(std::move(on_escape)) {
    qApp->installEventFilter(this);
}

InputLock::~InputLock() { qApp->removeEventFilter(this); }

bool InputLock::eventFilter(QObject* watched, QEvent* event) {
    // Tested before the window is, so Escape works from a dialog too. The callback runs inside
    // this filter; RenderRunner's only cancels the future, and the lock goes later, in end().
    if (event->type() == QEvent::KeyPress && on_escape_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        on_escape_();
        return true;
    }
    // window_ turns null once the window is destroyed, and input then passes.
    if (window_ == nullptr || !is_input(event->type())) return false;
    // Input reaches the native QWindow before a widget, so both are matched; a dialog has its own
    // top-level window and stays usable.
    const bool inside = watched->isWidgetType()
                            ? static_cast<QWidget*>(watched)->window() == window_
                            : watched == window_->windowHandle();
    if (!inside) return false;
    // An accepted override tells the shortcut map that the key is taken: no shortcut fires.
    event->accept();
    return true;
}

}  // namespace quorvane::panel
