#pragma once

#include "loudness.h"
#include "pipeline/ring_worker.h"

#include <cstdint>
#include <span>

namespace quorvane {

// A LoudnessMeter on a thread of its own, fed copies of the blocks through a ring of samples: its
// filter (a few nanoseconds a sample, as long as a fast render takes to make one) then runs beside
// the render instead of holding up the writing of the file. add() waits only while the ring is
// full.
class MeterThread {
public:
    // `channels`: as LoudnessMeter takes them. Destroyed, it stops at once.
    explicit MeterThread(std::int64_t sample_rate, int channels = 1);
    MeterThread(const MeterThread&) = delete;
    MeterThread& operator=(const MeterThread&) = delete;

    void add(std::span<const double> samples);  // whole frames
    // Waits until every block added is measured.
    TakeLoudness result();

private:
    LoudnessMeter meter_;
    RingWorker<double> worker_;
};

}  // namespace quorvane
