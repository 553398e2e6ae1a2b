#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quorvane::panel {

// While it lives, no key, click, drag or wheel reaches `window` or anything in it; every other
// window, and every other event (painting, closing), goes on as usual. Set as the application's
// event filter so that it takes effect at once, before any dialog shows. Escape, wherever the
// focus is in the program, calls `on_escape` instead.
class InputLock : public QObject {
    Q_OBJECT
public:
    InputLock(QWidget& window, std::function<void()> on_escape);
    ~InputLock() override;
    InputLock(const InputLock&) = delete;
    InputLock& operator=(const InputLock&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> on_escape_;
};

}  // namespace quorvane::panel
