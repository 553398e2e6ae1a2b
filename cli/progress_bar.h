#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace quorvane::cli {

// The time left, from the time taken so far and the fraction done: "mm:ss", "h:mm:ss" from an
// hour on, "--:--" until a percent is done.
std::string eta_text(std::chrono::steady_clock::duration elapsed, double fraction);

// A one-line progress bar with the time left, drawn only once the task has run for a moment (a
// short render stays silent; QUORVANE_PROGRESS_DELAY_MS sets the moment in milliseconds, for tests)
// and only when the stream is a terminal.
class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled);
    ~ProgressBar();  // ends the line when something was drawn
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // For RenderControl::on_progress: the fraction done, 0 to 1.
    void update(double fraction);
    std::function<void(double)> callback();

private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    int last_percent_ = -1;
    std::chrono::steady_clock::duration quiet_time_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace quorvane::cli
