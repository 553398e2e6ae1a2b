#pragma once

#include "analysis/take_report.h"
#include "flow/take_sink.h"
#include "take_value/take.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quorvane::panel {

class InputLock;
class RenderProgressDialog;

struct RenderOutcome {
    enum class Kind { written, cancelled, failed };
    Kind kind;
    QString error;  // the failure's own text when failed
    std::optional<TakeResult> take{};  // when written
};

// Runs one render at a time on a worker thread. start() returns at once; finished() follows on the
// GUI thread. Meanwhile the window redraws and may be closed (which cancels the render) but takes
// no input; Escape anywhere in the program cancels. A render that takes longer than
// dialog_delay_ms() shows a progress dialog whose Cancel stops it; a cancelled render leaves no file
// behind. The take is the caller's copy, taken when the render starts; the file records its
// parameter set as its patch card, with the seed, the ends and the width.
class RenderRunner : public QObject {
    Q_OBJECT
public:
    explicit RenderRunner(QWidget& window);
    ~RenderRunner() override;  // cancels a running render and waits for it

    // The panel's route: `take` goes to the file with its report (render_drone) and to `picture`
    // (the take view's, fed from the render's thread; it must outlive the render).
    void start(const Take& take, const std::string& path, TakeSink& picture);

    bool running() const { return watcher_.isRunning() || lock_ != nullptr; }
    // Asks a running render to stop; it ends soon with RenderOutcome::Kind::cancelled.
    void cancel() { watcher_.cancel(); }

    // How long a render runs before its progress dialog shows: 500 ms, or
    // QUORVANE_PROGRESS_DELAY_MS milliseconds where that is set (tests show it at once).
    static int dialog_delay_ms();

signals:
    void finished(const quorvane::panel::RenderOutcome& outcome);

private:
    void end();

    QWidget& window_;
    QFutureWatcher<void> watcher_;
    std::shared_ptr<std::optional<RenderOutcome>> outcome_;  // the running render's, once known
    std::unique_ptr<InputLock> lock_;
    QPointer<RenderProgressDialog> progress_;
};

}  // namespace quorvane::panel
