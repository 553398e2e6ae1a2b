/*
 * Runs tasks on worker threads and hands them to the calling thread in strict index order. Workers
 * take the next index, produce it and mark it done; the caller waits for each index in turn,
 * consumes it and so moves the window on. One mutex guards the shared progress, and a failure or a
 * cancel sets stop, which ends both sides.
 */
#include "ordered_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

bool ordered_pipeline(unsigned workers, std::int64_t count, std::int64_t window,
                      const std::function<void(std::int64_t)>& produce,
                      const std::function<void(std::int64_t)>& consume,
                      const std::atomic<bool>* cancel) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(static_cast<std::size_t>(count), 0);
    std::int64_t next = 0;
    std::int64_t consumed = 0;
    bool stop = false;
    bool cancelled = false;
    std::exception_ptr failure;

    const auto cancel_raised = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    const auto fail = [&](std::exception_ptr e) {
        std::lock_guard lock(mutex);
        if (!failure) failure = e;
        stop = true;
        changed.notify_all();
    };

    const auto work = [&] {
        for (;;) {
            std::int64_t i = 0;
            {
                std::unique_lock lock(mutex);
                // With window 4 and 2 tasks consumed, tasks 2 to 5 may run: their slots i % 4
                // differ, and task 6 gets slot 2 only once consume(2) has returned. The window
                // must be at least 1, or no task starts.
                changed.wait(lock,
                             [&] { return stop || next >= count || next < consumed + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            if (cancel_raised()) {
                std::lock_guard lock(mutex);
                cancelled = stop = true;
                changed.notify_all();
                return;
            }
            try {
                produce(i);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            std::lock_guard lock(mutex);
            done[static_cast<std::size_t>(i)] = 1;
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(workers);
    try {
        for (unsigned w = 0; w < (workers == 0 ? 1 : workers); ++w) threads.emplace_back(work);
    } catch (...) {
        // When a thread cannot be started, those already running must still be stopped and joined
        // before the error goes out.
        fail(std::current_exception());
    }

    for (std::int64_t i = 0; i < count; ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || done[static_cast<std::size_t>(i)] != 0; });
            if (stop) break;
        }
        try {
            consume(i);
        } catch (...) {
            fail(std::current_exception());
            break;
        }
        std::lock_guard lock(mutex);
        consumed = i + 1;
        // A cancel seen here counts even after the last task, so the call then returns false
        // although everything was consumed.
        if (cancel_raised()) cancelled = stop = true;
        changed.notify_all();
        if (stop) break;
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    // The workers use this call's locals by reference, so none may outlive it.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

}  // namespace quorvane
