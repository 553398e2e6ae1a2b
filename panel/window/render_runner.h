#pragma once

#include "analysis/take_report.h"
#include "params/param_set.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>

class QWidget;

namespace quorvane::panel {

struct RenderOutcome {
    enum class Kind { written, cancelled, failed };
    Kind kind;
    QString error;  // the failure's own text when failed
    std::optional<TakeResult> take{};  // when written
};

// Runs one render on a worker thread while the window keeps answering (it redraws and may be
// closed, which cancels the render) but takes no input. A render that takes longer than about half
// a second shows a progress dialog whose Cancel stops it; a cancelled render leaves no file behind. The parameter set is the caller's copy, taken when the render starts; the
// file records it as its patch card, with the seed.
class RenderRunner {
public:
    // `on_samples`, when set, gets the final blocks as they are written, from the render's thread.
    RenderOutcome run(QWidget* parent, const ParamSet& params, const std::string& path,
                      std::uint64_t seed,
                      std::function<void(std::int64_t, std::span<const double>)> on_samples = {});

    bool running() const { return running_; }
    // Asks a running render to stop; it ends soon with RenderOutcome::Kind::cancelled.
    void cancel() { cancel_ = true; }

    static constexpr int dialog_delay_ms = 500;

private:
    bool running_ = false;
    std::atomic<bool> cancel_{false};
};

}  // namespace quorvane::panel
