#pragma once

#include "analysis/take_report.h"
#include "params/param_set.h"
#include "take/take_ends.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
// behind. The parameter set is the caller's copy, taken when the render starts; the file records
// it as its patch card, with the seed.
class RenderRunner : public QObject {
    Q_OBJECT
public:
    explicit RenderRunner(QWidget& window);
    ~RenderRunner() override;  // cancels a running render and waits for it

    // `on_samples`, when set, gets the final blocks as they are written, from the render's thread.
    void start(const ParamSet& params, const std::string& path, std::uint64_t seed,
               const TakeEnds& ends,
               std::function<void(std::int64_t, std::span<const double>)> on_samples = {});

    bool running() const { return watcher_.isRunning() || lock_ != nullptr; }
    // Asks a running render to stop; it ends soon with RenderOutcome::Kind::cancelled.
    void cancel() { cancel_ = true; }

    // How long a render runs before its progress dialog shows: 500 ms, or
    // QUORVANE_PROGRESS_DELAY_MS milliseconds where that is set (tests show it at once).
    static int dialog_delay_ms();

signals:
    void finished(const quorvane::panel::RenderOutcome& outcome);

private:
    void end();

    QWidget& window_;
    QFutureWatcher<RenderOutcome> watcher_;
    std::unique_ptr<InputLock> lock_;
    QPointer<RenderProgressDialog> progress_;
    std::atomic<bool> cancel_{false};
};

}  // namespace quorvane::panel
