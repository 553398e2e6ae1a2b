#include "ordered_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

// A thread is woken only when what it waits for has happened: the consumer when the task it waits
// for is done, a worker when the window has moved on while it waited for room. Hand-offs between
// threads cost more than a short task on a busy machine, and so does a thread more than there are
// processors: the consumer works instead of sleeping.
bool ordered_pipeline(unsigned workers, std::int64_t count, std::int64_t window,
                      const std::function<void(std::int64_t)>& produce,
                      const std::function<void(std::int64_t)>& consume,
                      const std::atomic<bool>* cancel) {
    std::mutex mutex;
    std::condition_variable task_done;    // the consumer waits here
    std::condition_variable window_moved;  // workers wait here for room
    std::vector<char> done(static_cast<std::size_t>(count), 0);
    std::int64_t next = 0;
    std::int64_t consumed = 0;
    std::int64_t awaited = -1;  // the task the consumer sleeps for, -1 while it runs
    int workers_waiting = 0;
    bool stop = false;
    bool cancelled = false;
    std::exception_ptr failure;

    const auto cancel_raised = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    // With the lock held: everyone stops waiting.
    const auto stop_all = [&] {
        stop = true;
        task_done.notify_all();
        window_moved.notify_all();
    };
    const auto fail = [&](std::exception_ptr e) {
        std::lock_guard lock(mutex);
        if (!failure) failure = e;
        stop_all();
    };

    // Produces task i, taken under the lock; false when everything must stop.
    const auto run_task = [&](std::int64_t i) {
        if (cancel_raised()) {
            std::lock_guard lock(mutex);
            cancelled = true;
            stop_all();
            return false;
        }
        try {
            produce(i);
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        std::lock_guard lock(mutex);
        done[static_cast<std::size_t>(i)] = 1;
        if (awaited == i) task_done.notify_one();
        return true;
    };

    const auto work = [&] {
        for (;;) {
            std::int64_t i = 0;
            {
                std::unique_lock lock(mutex);
                if (!(stop || next >= count || next < consumed + window)) {
                    ++workers_waiting;
                    window_moved.wait(
                        lock, [&] { return stop || next >= count || next < consumed + window; });
                    --workers_waiting;
                }
                if (stop || next >= count) return;
                i = next++;
            }
            if (!run_task(i)) return;
        }
    };

    std::vector<std::thread> threads;
    const unsigned own_threads = workers > 1 ? workers - 1 : 0;
    threads.reserve(own_threads);
    try {
        for (unsigned w = 0; w < own_threads; ++w) threads.emplace_back(work);
    } catch (...) {
        fail(std::current_exception());
    }

    for (std::int64_t i = 0; i < count; ++i) {
        // Until task i is done: take the next task not yet taken, or else wait for i.
        bool ready = false;
        while (!ready) {
            std::int64_t task = -1;
            {
                std::unique_lock lock(mutex);
                if (stop) break;
                if (done[static_cast<std::size_t>(i)] != 0) {
                    ready = true;
                } else if (next < count && next < consumed + window) {
                    task = next++;
                } else {
                    awaited = i;
                    task_done.wait(lock,
                                   [&] { return stop || done[static_cast<std::size_t>(i)] != 0; });
                    awaited = -1;
                    ready = !stop;
                    if (stop) break;
                }
            }
            if (task >= 0 && !run_task(task)) break;
        }
        if (!ready) break;
        try {
            consume(i);
        } catch (...) {
            fail(std::current_exception());
            break;
        }
        std::lock_guard lock(mutex);
        consumed = i + 1;
        if (cancel_raised()) {
            cancelled = true;
            stop_all();
            break;
        }
        if (workers_waiting > 0) window_moved.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        stop_all();
    }
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

}  // namespace quorvane
