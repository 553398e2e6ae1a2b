#pragma once

#include <atomic>
#include <cstdint>

namespace quorvane::audition {

// Wakes a thread that waits for something to change. The waiter takes seen() before it looks at
// what it waits for, and waits only if that was not there: a ring in between is never lost.
class Bell {
public:
    std::uint32_t seen() const { return count_.load(std::memory_order_acquire); }
    void ring() {
        count_.fetch_add(1, std::memory_order_acq_rel);
        count_.notify_all();
    }
    // Returns once the bell has rung since `seen` was taken.
    void wait(std::uint32_t seen) const { count_.wait(seen, std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> count_{0};
};

}  // namespace quorvane::audition
