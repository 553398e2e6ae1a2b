#pragma once

#include "large_array.h"
#include "spsc_ring.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <stop_token>
#include <thread>

namespace quorvane {

// Work on a thread of its own, fed through a ring: whatever is handed over goes, in order, to
// `take`, which gets everything waiting at once. For work that runs beside a render (a meter, an
// encoder) instead of holding up the thread that writes its blocks. The ring is one huge page,
// allocated once, so that copying into it costs no page faults and stays in the cache. A failure
// of `take` stops the thread and is rethrown by the next add or by finish. Destroyed before
// finish, the thread stops at once and takes nothing more.
template <class T>
class RingWorker {
public:
    RingWorker(std::size_t capacity, std::function<void(std::span<const T>)> take)
        : take_(std::move(take)),
          ring_(large_array<T>(capacity), capacity),
          thread_([this](std::stop_token stop) { run(stop); }) {}
    RingWorker(const RingWorker&) = delete;
    RingWorker& operator=(const RingWorker&) = delete;

    // Waits only while the ring is full.
    void add(std::span<const T> items) {
        if (!ring_.write_all(items, stop_) && failure_) std::rethrow_exception(failure_);
    }
    // Waits until everything added has been taken.
    void finish() {
        ring_.close();
        if (thread_.joinable()) thread_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void run(std::stop_token stop) {
        const std::stop_callback halt(stop, [this] { stop_writing(); });
        try {
            while (ring_.wait_readable(stop_)) {
                const std::span<const T> waiting = ring_.readable();
                take_(waiting);
                ring_.consume(waiting.size());
            }
        } catch (...) {
            failure_ = std::current_exception();  // seen by the writer once it sees stop_
            stop_writing();
        }
    }
    void stop_writing() {
        stop_.store(true, std::memory_order_release);
        ring_.wake();
    }

    std::function<void(std::span<const T>)> take_;
    SpscRing<T> ring_;
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::jthread thread_;  // last: it starts once the rest is there
};

}  // namespace quorvane
