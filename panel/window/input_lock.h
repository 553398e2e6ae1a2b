#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quorvane::panel {

// While it lives, no key, click, drag or wheel reaches `window` or anything in it; every other
// window, and every other event (painting, closing), goes on as usual. Set as the application's
// event filter so that it takes effect at once, before any dialog shows.
class InputLock : public QObject {
    Q_OBJECT
public:
    explicit InputLock(QWidget& window);
    ~InputLock() override;
    InputLock(const InputLock&) = delete;
    InputLock& operator=(const InputLock&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace quorvane::panel
