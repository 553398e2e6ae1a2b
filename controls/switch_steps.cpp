/*
 * Moves along a switch's options and numbers bursts of key presses.
 */
#include "controls/switch_steps.h"

#include <algorithm>

namespace quorvane::controls {

std::optional<std::size_t> stepped_option(std::span<const std::string_view> options,
                                          std::string_view current, int steps) {
    if (options.empty()) return std::nullopt;
    // Signed, so that a step above index 0 goes negative and is clamped instead of wrapping round.
    const auto last = static_cast<std::ptrdiff_t>(options.size()) - 1;
    const auto found = std::find(options.begin(), options.end(), current);
    if (found == options.end()) return steps >= 0 ? std::size_t{0} : static_cast<std::size_t>(last);
    const std::ptrdiff_t at = std::clamp<std::ptrdiff_t>(found - options.begin() + steps, 0, last);
    return static_cast<std::size_t>(at);
}

std::uint64_t KeyBurst::press(std::uint64_t timestamp_ms) {
    // A clock that went back (another source of events) counts as a gap.
    if (!last_ms_ || timestamp_ms < *last_ms_ || timestamp_ms - *last_ms_ > key_burst_gap_ms)
        ++serial_;
    // Moved on at every press, so presses at 0, 600 and 1200 ms share one serial.
    last_ms_ = timestamp_ms;
    return serial_;
}

}  // namespace quorvane::controls
