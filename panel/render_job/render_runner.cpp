#include "render_runner.h"

#include "input_lock.h"
#include "analysis/render_drone.h"
#include "base/error.h"
#include "patchcard/card_writer.h"
#include "render_progress_dialog.h"

#include <QFileInfo>
#include <QPromise>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <exception>
#include <new>

namespace quorvane::panel {

namespace {

constexpr int progress_steps = 1000;
constexpr int default_dialog_delay_ms = 500;

RenderOutcome render_here(QPromise<void>& promise, const Take& take, const std::string& path,
                          TakeSink& picture) {
    RenderControl control;
    // Cancelled through the future (Cancel, Escape and closing the window all cancel it): the
    // engine looks at its own flag before every block, which follows the future's state as
    // progress is reported, block by block.
    std::atomic<bool> cancelled{false};
    control.cancel = &cancelled;
    // The future passes progress on to the GUI thread, a few times a second at most.
    control.on_progress = [&promise, &cancelled](double f) {
        promise.setProgressValue(static_cast<int>(f * progress_steps));
        if (promise.isCanceled()) cancelled = true;
    };
    try {
        TakeSink* const beside[] = {&picture};
        FileRoute route{patchcard::patch_card_text(take.params), true, beside};
        for (const PiecePart& part : take.piece.then)
            route.later_cards.push_back(patchcard::patch_card_text(part.params));
        return {RenderOutcome::Kind::written, {}, render_drone(take, path, control, route)};
    } catch (const RenderCancelled&) {
        return {RenderOutcome::Kind::cancelled, {}};
    } catch (const std::bad_alloc&) {
        return {RenderOutcome::Kind::failed,
                QString::fromStdString(not_enough_memory_text("for this render"))};
    } catch (const std::exception& e) {
        return {RenderOutcome::Kind::failed, QString::fromUtf8(e.what())};
    } catch (...) {
        return {RenderOutcome::Kind::failed, QString()};
    }
}

}  // namespace

RenderRunner::RenderRunner(QWidget& window) : QObject(&window), window_(window) {
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &RenderRunner::end);
}

RenderRunner::~RenderRunner() {
    cancel();
    watcher_.waitForFinished();
}

int RenderRunner::dialog_delay_ms() {
    const char* text = std::getenv("QUORVANE_PROGRESS_DELAY_MS");
    if (text == nullptr || *text == '\0') return default_dialog_delay_ms;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    return *end == '\0' && ms >= 0 && ms <= 60000 ? static_cast<int>(ms) : default_dialog_delay_ms;
}

void RenderRunner::start(const Take& take, const std::string& path, TakeSink& picture) {
    if (running()) return;
    // From this moment on the panel takes no input: what it shows is what the file gets.
    lock_ = std::make_unique<InputLock>(window_, [this] { cancel(); });
    progress_ = new RenderProgressDialog(
        QStringLiteral("Rendering %1 ...").arg(QFileInfo(QString::fromStdString(path)).fileName()),
        progress_steps, &window_);
    progress_->setMinimumDuration(dialog_delay_ms());
    // Kept above the panel's tool windows (the take window) too, so that none of them hides its
    // Cancel button: a window manager keeps a window above the one it is transient for.
    for (QWidget* tool : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (tool->windowType() != Qt::Tool || !tool->isVisible() || !tool->windowHandle()) continue;
        progress_->winId();  // its native window, to name the one it stays above
        progress_->windowHandle()->setTransientParent(tool->windowHandle());
        break;
    }
    connect(progress_, &QProgressDialog::canceled, this, &RenderRunner::cancel);
    connect(&watcher_, &QFutureWatcher<void>::progressValueChanged, progress_,
            &QProgressDialog::setValue);

    // The worker owns copies of everything it reads: the panel may change while it runs. Its
    // outcome is kept beside the future, which drops results once it is cancelled.
    outcome_ = std::make_shared<std::optional<RenderOutcome>>();
    watcher_.setFuture(QtConcurrent::run(
        [take, path, &picture, outcome = outcome_](QPromise<void>& promise) {
            promise.setProgressRange(0, progress_steps);
            *outcome = render_here(promise, take, path, picture);
        }));
}

void RenderRunner::end() {
    // Gone at once: a dialog merely hidden would show itself again when its delay runs out, under
    // the box that reports the take.
    delete progress_.data();
    lock_.reset();
    const RenderOutcome outcome =
        outcome_ && *outcome_ ? **outcome_ : RenderOutcome{RenderOutcome::Kind::failed, QString()};
    outcome_.reset();
    emit finished(outcome);
}

}  // namespace quorvane::panel
