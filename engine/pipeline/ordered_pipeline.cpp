#include "ordered_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// One run of the pipeline: the tasks' state under one mutex. A thread is woken only when what it
// waits for has happened: the consumer when the task it waits for is done, a worker when the
// window has moved on while it waited for room. Hand-offs between threads cost more than a short
// task on a busy machine, and so does a thread more than there are processors: the consumer works
// instead of sleeping.
class OrderedRun {
public:
    OrderedRun(std::int64_t count, std::int64_t window,
               const std::function<void(std::int64_t)>& produce,
               const std::function<void(std::int64_t)>& consume, const std::atomic<bool>* cancel)
        : count_(count),
          window_(window),
          produce_(produce),
          consume_(consume),
          cancel_(cancel),
          done_(static_cast<std::size_t>(count), 0) {}

    // A worker of its own: takes the next task while the window has room, until all are taken.
    void work() {
        for (;;) {
            std::int64_t i = 0;
            {
                std::unique_lock lock(mutex_);
                if (!(stop_ || next_ >= count_ || has_room())) {
                    ++workers_waiting_;
                    window_moved_.wait(lock,
                                       [&] { return stop_ || next_ >= count_ || has_room(); });
                    --workers_waiting_;
                }
                if (stop_ || next_ >= count_) return;
                i = next_++;
            }
            if (!run_task(i)) return;
        }
    }

    // The calling thread: consumes every task in order, producing while it would wait.
    void consume_in_order() {
        for (std::int64_t i = 0; i < count_; ++i) {
            if (!until_done(i)) break;
            try {
                consume_(i);
            } catch (...) {
                fail(std::current_exception());
                break;
            }
            std::lock_guard lock(mutex_);
            consumed_ = i + 1;
            if (cancel_raised()) {
                cancelled_ = true;
                stop_all();
                break;
            }
            // One task consumed makes room for one more: one worker is enough to take it. (All
            // of them, woken at every block of a render held up by its sinks, only fought over
            // the lock.)
            if (workers_waiting_ > 0) window_moved_.notify_one();
        }
    }

    void fail(std::exception_ptr e) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = e;
        stop_all();
    }
    void finish() {
        std::lock_guard lock(mutex_);
        stop_all();
    }
    // After every thread has ended: rethrows the first failure; false when cancelled.
    bool outcome() const {
        if (failure_) std::rethrow_exception(failure_);
        return !cancelled_;
    }

private:
    bool has_room() const { return next_ < consumed_ + window_; }
    bool cancel_raised() const {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }
    // With the lock held: everyone stops waiting.
    void stop_all() {
        stop_ = true;
        task_done_.notify_all();
        window_moved_.notify_all();
    }

    // Produces task i, already taken; false when everything must stop.
    bool run_task(std::int64_t i) {
        if (cancel_raised()) {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            stop_all();
            return false;
        }
        try {
            produce_(i);
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        std::lock_guard lock(mutex_);
        done_[static_cast<std::size_t>(i)] = 1;
        if (awaited_ == i) task_done_.notify_one();
        return true;
    }

    // Until task i is done, takes the next task not yet taken, or else waits for i. False when
    // everything must stop.
    bool until_done(std::int64_t i) {
        for (;;) {
            std::int64_t task = -1;
            {
                std::unique_lock lock(mutex_);
                if (stop_) return false;
                if (done_[static_cast<std::size_t>(i)] != 0) return true;
                if (next_ < count_ && has_room()) {
                    task = next_++;
                } else {
                    awaited_ = i;
                    task_done_.wait(lock,
                                    [&] { return stop_ || done_[static_cast<std::size_t>(i)] != 0; });
                    awaited_ = -1;
                    return !stop_;
                }
            }
            if (!run_task(task)) return false;
        }
    }

    const std::int64_t count_;
    const std::int64_t window_;
    const std::function<void(std::int64_t)>& produce_;
    const std::function<void(std::int64_t)>& consume_;
    const std::atomic<bool>* const cancel_;

    std::mutex mutex_;
    std::condition_variable task_done_;     // the consumer waits here
    std::condition_variable window_moved_;  // workers wait here for room
    std::vector<char> done_;
    std::int64_t next_ = 0;
    std::int64_t consumed_ = 0;
    std::int64_t awaited_ = -1;  // the task the consumer sleeps for, -1 while it runs
    int workers_waiting_ = 0;
    bool stop_ = false;
    bool cancelled_ = false;
    std::exception_ptr failure_;
};

}  // namespace

bool ordered_pipeline(unsigned workers, std::int64_t count, std::int64_t window,
                      const std::function<void(std::int64_t)>& produce,
                      const std::function<void(std::int64_t)>& consume,
                      const std::atomic<bool>* cancel) {
    OrderedRun run(count, window, produce, consume, cancel);
    std::vector<std::thread> threads;
    const unsigned own_threads = workers > 1 ? workers - 1 : 0;
    threads.reserve(own_threads);
    try {
        for (unsigned w = 0; w < own_threads; ++w) threads.emplace_back([&run] { run.work(); });
    } catch (...) {
        run.fail(std::current_exception());
    }
    run.consume_in_order();
    run.finish();
    for (std::thread& t : threads) t.join();
    return run.outcome();
}

}  // namespace quorvane
