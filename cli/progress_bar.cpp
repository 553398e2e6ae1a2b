/*
 * Draws a one-line terminal progress bar with an estimate of the time left. The constructor fixes
 * the start time and the quiet period; each update then passes through the terminal, quiet-time
 * and changed-percent checks before it redraws the line, and the destructor ends that line.
 */
#include "progress_bar.h"

#include "params/clamp.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace quorvane::cli {
namespace {

constexpr auto quiet_start = std::chrono::milliseconds(500);
constexpr int bar_width = 40;

// How long the bar keeps quiet: QUORVANE_PROGRESS_DELAY_MS (milliseconds) when set to a whole
// number, so that a test need not outlast the half second; otherwise quiet_start.
std::chrono::steady_clock::duration quiet_time() {
    const char* set = std::getenv("QUORVANE_PROGRESS_DELAY_MS");
    if (set == nullptr || *set == '\0') return quiet_start;
    char* end = nullptr;
    // strtoll reports overflow only through errno, so a stale value must be cleared first.
    errno = 0;
    const long long ms = std::strtoll(set, &end, 10);
    if (*end != '\0' || errno != 0 || ms < 0) return quiet_start;
    // The cap also keeps the conversion to finer clock ticks from overflowing.
    return std::chrono::milliseconds(std::min(ms, 1'000'000'000LL));  // a week and more: never
}

}  // namespace

std::string eta_text(std::chrono::steady_clock::duration elapsed, double fraction) {
    // Before a percent is done the pace says little yet.
    if (!(fraction >= 0.01)) return "--:--";
    // Assumes a steady pace: 30 s for a fraction of 0.25 leaves 30 * 0.75 / 0.25 = 90 s, shown as
    // "01:30".
    const double seconds_left =
        std::chrono::duration<double>(elapsed).count() * (1 - std::min(fraction, 1.0)) / fraction;
    // Capped at 99:59:59 before the cast; adding 0.5 rounds to the nearest second.
    const auto s = static_cast<long long>(std::min(seconds_left, 359999.0) + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    return text;
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled)
    : stream_(stream),
      enabled_(enabled && ::isatty(::fileno(stream)) != 0),
      quiet_time_(quiet_time()),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    if (drawn_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
}

void ProgressBar::update(double fraction) {
    if (!enabled_) return;
    if (!drawn_ && std::chrono::steady_clock::now() - start_ < quiet_time_) return;
    const double f = clamp(fraction, 0.0, 1.0);
    const int percent = static_cast<int>(f * 100);
    // Redraws only when the whole percent changes; last_percent_ starts at -1, so 0% can be drawn.
    if (percent == last_percent_) return;
    last_percent_ = percent;
    const int filled = static_cast<int>(f * bar_width);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(bar_width - filled), '.');
    std::fprintf(stream_, "\rrendering [%s] %3d%% ETA %s", bar.c_str(), percent,
                 eta_text(std::chrono::steady_clock::now() - start_, f).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

std::function<void(double)> ProgressBar::callback() {
    // The function holds a bare `this`, so the bar must outlive every call to it.
    return [this](double fraction) { update(fraction); };
}

}  // namespace quorvane::cli
