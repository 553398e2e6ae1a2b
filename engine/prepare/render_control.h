#pragma once

#include "base/error.h"
#include "take_value/take_ends.h"
#include "take_value/take_stereo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

// How a take's sound is made; none of it changes a sample except the seed, the ends and the
// stereo width.
struct RenderControl {
    // Without a seed each render draws a fresh one from the operating system's entropy source.
    // The same seed and parameter set give the same samples, whatever the threads or block size.
    std::optional<std::uint64_t> seed;
    // Called now and then with the fraction done (0 to 1), from the thread that started the work.
    // Keep it cheap.
    std::function<void(double)> on_progress;
    // When set and raised, the work stops soon with RenderCancelled.
    const std::atomic<bool>* cancel = nullptr;
    // How the take begins and ends (fades, a seamless loop), a stage of its sound. None: the
    // drone's samples as they are. Ends that do not fit the take fail before any work.
    TakeEnds ends;
    // How wide the take spreads its layers (take_stereo.h): 0, the mono take; above 0 a take of
    // two channels. A width out of range fails before any work.
    double stereo_width = 0;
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
