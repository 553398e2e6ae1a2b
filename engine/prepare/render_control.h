#pragma once

#include "base/error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvane {

// How a take's work is run: threads, block length, progress and cancel. None of it changes a
// sample; what the take is (its patch, seed, ends and width) is the Take.
struct RenderControl {
    // Called now and then with the fraction done (0 to 1), from the thread that started the work.
    // Keep it cheap.
    std::function<void(double)> on_progress;
    // When set and raised, the work stops soon with RenderCancelled.
    const std::atomic<bool>* cancel = nullptr;
    unsigned threads = 0;            // 0: one per processor this process may use
    std::size_t block_samples = 0;   // 0: the engine's own choice
};

// The engine's own block length, which fits the second-level cache; and the longest a caller may ask for.
inline constexpr std::int64_t default_block_samples = 16384;
inline constexpr std::int64_t max_block_samples = std::int64_t{1} << 20;

// The threads the work runs on: control's, or one per processor this process may use (taskset,
// a container's limit), at most 64. Neither this nor the block length changes a sample; both are
// bounded so that a careless caller cannot ask for thousands of threads or gigabytes of buffers.
unsigned work_threads(const RenderControl& control);
// The length of the blocks of a take of `total_samples`: control's (at most max_block_samples),
// or default_block_samples, and never more than the take.
std::int64_t work_block_samples(const RenderControl& control, std::int64_t total_samples);

// Thrown when RenderControl::cancel was raised.
class RenderCancelled : public Cancelled {
public:
    RenderCancelled() : Cancelled("render cancelled") {}
};

}  // namespace quorvane
