#pragma once

// Tests that run on fewer processors than the machine has.

#include <sched.h>

namespace quorvane::test {

// The processors this thread, and the threads it starts, may use: the first `count` of those it
// had, until destroyed. Sinks size their own threads by them.
class Processors {
public:
    explicit Processors(int count) {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        sched_setaffinity(0, sizeof some, &some);
    }
    ~Processors() { sched_setaffinity(0, sizeof all_, &all_); }
    Processors(const Processors&) = delete;
    Processors& operator=(const Processors&) = delete;

private:
    cpu_set_t all_;
};

}  // namespace quorvane::test
