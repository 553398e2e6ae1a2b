#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace quorvane {

// Runs produce(i) for i in [0, count) on `workers` threads, at most `window` tasks ahead of the
// consumer, and consume(i) on the calling thread strictly in order as soon as task i is done. The
// calling thread is one of the workers: while the task it must consume next is not done, it
// produces the next one not yet taken, so that `workers` threads share as many processors
// without one more thread taking turns with them. Stops early when `cancel` is raised (checked
// before every task) and returns false then. The first exception of any produce or consume call
// stops everything and is rethrown here after all threads have ended.
bool ordered_pipeline(unsigned workers, std::int64_t count, std::int64_t window,
                      const std::function<void(std::int64_t)>& produce,
                      const std::function<void(std::int64_t)>& consume,
                      const std::atomic<bool>* cancel);

}  // namespace quorvane
