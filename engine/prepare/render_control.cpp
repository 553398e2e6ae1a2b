/*
 * Settles the thread count and block length the work runs with from the caller's wishes, the
 * process's processors and the take's length.
 */
#include "render_control.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quorvane {
namespace {

unsigned processors_allowed() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned work_threads(const RenderControl& control) {
    return std::min(64u, control.threads > 0 ? control.threads : processors_allowed());
}

std::int64_t work_block_samples(const RenderControl& control, std::int64_t total_samples) {
    // The request is capped while still unsigned, so a huge one cannot turn negative in the cast;
    // a take of 1000 samples gets a block of 1000.
    return std::min<std::int64_t>(
        {control.block_samples > 0 ? static_cast<std::int64_t>(std::min<std::size_t>(
                                         control.block_samples, max_block_samples))
                                   : default_block_samples,
         max_block_samples, total_samples});
}

}  // namespace quorvane
