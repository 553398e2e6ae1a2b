#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace quorvane::panel::testing {

// A scratch folder made the current one while a test runs, so that the panel's relative output
// names land in it; emptied when the test leaves it.
class WorkFolder {
public:
    // False when the folder could not be made or entered.
    bool enter() {
        previous_ = QDir::currentPath();
        return dir_.isValid() && QDir::setCurrent(dir_.path());
    }
    void leave() {
        QDir::setCurrent(previous_);
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace quorvane::panel::testing
