#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvane::controls {

// Stepping a switch from the keyboard, as a drop-down list steps: Up and Down move to the option
// above or below the current one in the list, and stop at either end.

// Key presses further apart than this start a new burst: a new step of undo.
inline constexpr std::uint64_t key_burst_gap_ms = 700;

// The index of the option `steps` places below `current` in `options` (negative: above), held at
// the ends; from a text the list does not offer, Down goes to the first option and Up to the last.
// Nothing for an empty list.
std::optional<std::size_t> stepped_option(std::span<const std::string_view> options,
                                          std::string_view current, int steps);

// Which key steps of one switch make one undo step: a burst of presses, each within
// key_burst_gap_ms of the one before (by the events' own times, so autorepeat is one burst) and
// with nothing else done to the switch between. Each burst gets a serial number from 1 on;
// changes with the same serial belong together.
class KeyBurst {
public:
    // A key step at `timestamp_ms`; the serial of its burst.
    std::uint64_t press(std::uint64_t timestamp_ms);
    // Something else happened to the switch (a pick from its list, the focus left it): the next
    // press begins a new burst.
    void interrupt() { last_ms_.reset(); }

private:
    std::uint64_t serial_ = 0;
    std::optional<std::uint64_t> last_ms_;
};

}  // namespace quorvane::controls
