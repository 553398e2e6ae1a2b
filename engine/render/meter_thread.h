#pragma once

#include "loudness.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace quorvane {

// A LoudnessMeter on a thread of its own, fed copies of the blocks through a short queue: its
// filter (a few nanoseconds a sample, as long as a fast render takes to make one) then runs beside
// the render instead of holding up the writing of the file. add() waits only while the queue is
// full (8 MB of samples).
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
    void run();

    LoudnessMeter meter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<double>> queue_;
    std::vector<std::vector<double>> spare_;  // buffers that went through, for reuse
    std::size_t queued_samples_ = 0;
    bool closing_ = false;   // no more blocks will come
    bool abandon_ = false;   // stop without measuring the rest
    std::thread thread_;
};

}  // namespace quorvane
