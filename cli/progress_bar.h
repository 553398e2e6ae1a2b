#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

namespace quorvane::cli {

// A one-line progress bar on a terminal, drawn only once the task has run for a moment (a short
// render stays silent) and only when the stream is a terminal.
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
    std::chrono::steady_clock::time_point start_;
};

}  // namespace quorvane::cli
