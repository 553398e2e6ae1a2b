/*
 * Renders a take on a worker thread while the calling thread runs a nested event loop, so run()
 * returns only once the render is over and the window still redraws meanwhile. The threads share
 * atomics: the worker stores the fraction done and the finished flag, and the render reads cancel_
 * through a pointer. A timer on the caller's side carries the fraction to the progress dialog. The
 * outcome is a plain variable, read only after the join.
 */
#include "render_runner.h"

#include "patchcard/card_writer.h"
#include "render/render_drone.h"
#include "input_lock.h"
#include "render_progress_dialog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <new>
#include <thread>

namespace quorvane::panel {

namespace {

constexpr int progress_steps = 1000;
constexpr int poll_interval_ms = 50;

RenderOutcome render_on_this_thread(const ParamSet& params, const std::string& path,
                                    std::uint64_t seed, const std::atomic<bool>& cancel,
                                    std::atomic<double>& fraction_done,
                                    std::function<void(std::int64_t, std::span<const double>)>
                                        on_samples) {
    RenderControl control;
    control.on_samples = std::move(on_samples);
    control.seed = seed;
    control.patch_card = patchcard::patch_card_text(params);
    control.cancel = &cancel;
    control.on_progress = [&fraction_done](double f) { fraction_done.store(f); };
    // An exception leaving a thread's function ends the program, so what render_take() throws is
    // turned into an outcome here.
    try {
        return {RenderOutcome::Kind::written, {}, render_take(params, path, control)};
    } catch (const RenderCancelled&) {
        return {RenderOutcome::Kind::cancelled, {}};
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it with a
        // less telling text.
        return {RenderOutcome::Kind::failed, QStringLiteral("Not enough memory for this render.")};
    } catch (const std::exception& e) {
        return {RenderOutcome::Kind::failed, QString::fromUtf8(e.what())};
    } catch (...) {
        return {RenderOutcome::Kind::failed, QString()};
    }
}

}  // namespace

RenderOutcome RenderRunner::run(QWidget* parent, const ParamSet& params, const std::string& path,
                                std::uint64_t seed,
                                std::function<void(std::int64_t, std::span<const double>)>
                                    on_samples) {
    running_ = true;
    // Cleared for each run, or an earlier cancel would stop this render too.
    cancel_ = false;
    std::atomic<double> fraction_done{0.0};
    std::atomic<bool> finished{false};
    RenderOutcome outcome{RenderOutcome::Kind::failed, {}};

    // From this moment on the panel takes no input: what it shows is what the file gets.
    const InputLock lock(*parent);
    RenderProgressDialog progress(
        QStringLiteral("Rendering %1 ...").arg(QFileInfo(QString::fromStdString(path)).fileName()),
        progress_steps, parent);
    progress.setMinimumDuration(dialog_delay_ms);
    QObject::connect(&progress, &QProgressDialog::canceled, [this] { cancel(); });

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        // A tick after the cancel must not update the dialog again while the render is still
        // stopping.
        if (progress.wasCanceled()) return;
        if (cancel_) {
            progress.cancel();  // cancelled from elsewhere (the window closing): no dialog now
            return;
        }
        // A fraction of 0.2567 becomes step 256 of 1000.
        progress.setValue(static_cast<int>(fraction_done.load() * progress_steps));
    });
    poll.start(poll_interval_ms);

    // The worker owns a copy of the parameter set: the panel may change while it runs.
    std::thread worker([&loop, &outcome, &fraction_done, &finished, this, params, path, seed,
                        on_samples = std::move(on_samples)] {
        outcome = render_on_this_thread(params, path, seed, cancel_, fraction_done, on_samples);
        finished = true;
        // Queued, so the quit is carried out by the loop in its own thread; a render that ends
        // before exec() starts still ends the loop, where a direct quit would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits under it; stop the render then.
    if (!finished) cancel();
    // The worker holds references to locals of this function, so no path may return before the
    // join.
    worker.join();

    poll.stop();
    progress.hide();
    running_ = false;
    return outcome;
}

}  // namespace quorvane::panel
