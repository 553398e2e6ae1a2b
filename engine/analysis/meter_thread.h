#pragma once

#include "loudness.h"
#include "pipeline/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <stop_token>
#include <thread>

namespace quorvane {

// A LoudnessMeter on a thread of its own, fed copies of the blocks through a ring of samples: its
// filter (a few nanoseconds a sample, as long as a fast render takes to make one) then runs beside
// the render instead of holding up the writing of the file. The ring is one huge page, allocated
// once, so that copying into it costs no page faults and stays in the cache; the meter takes all
// that is waiting at once. add() waits only while the ring is full.
class MeterThread {
public:
    explicit MeterThread(std::int64_t sample_rate);
    ~MeterThread();  // stops at once, measuring nothing more
    MeterThread(const MeterThread&) = delete;
    MeterThread& operator=(const MeterThread&) = delete;

    void add(std::span<const double> samples);
    // Waits until every block added is measured.
    TakeLoudness result();

private:
    void run(std::stop_token stop);

    LoudnessMeter meter_;
    SpscRing<double> ring_;
    std::atomic<bool> abandon_{false};  // stop without measuring the rest
    std::jthread thread_;
};

}  // namespace quorvane
