#include "meter_thread.h"

#include "pipeline/large_array.h"

#include <algorithm>
#include <cstring>

namespace quorvane {
namespace {

// 2 MiB of samples: one huge page.
constexpr std::int64_t ring_samples = std::int64_t{1} << 18;

// How many of `wanted` samples from ring position `at` lie before the ring wraps round.
std::int64_t before_wrap(std::int64_t at, std::int64_t wanted) {
    return std::min(wanted, ring_samples - at % ring_samples);
}

}  // namespace

MeterThread::MeterThread(std::int64_t sample_rate)
    : meter_(sample_rate),
      ring_(large_array<double>(static_cast<std::size_t>(ring_samples))),
      thread_([this] { run(); }) {}

MeterThread::~MeterThread() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = abandon_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MeterThread::add(std::span<const double> samples) {
    while (!samples.empty()) {
        std::int64_t at = 0, count = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return written_ - measured_ < ring_samples; });
            at = written_;
            count = before_wrap(at, std::min(ring_samples - (written_ - measured_),
                                             static_cast<std::int64_t>(samples.size())));
        }
        // The meter reads only below written_, so this stretch is the writer's alone.
        std::memcpy(ring_.get() + at % ring_samples, samples.data(),
                    static_cast<std::size_t>(count) * sizeof(double));
        samples = samples.subspan(static_cast<std::size_t>(count));
        {
            const std::lock_guard lock(mutex_);
            written_ += count;
        }
        changed_.notify_all();
    }
}

TakeLoudness MeterThread::result() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return meter_.result();
}

void MeterThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return written_ > measured_ || closing_; });
        if (abandon_ || (written_ == measured_ && closing_)) return;
        const std::int64_t at = measured_;
        const std::int64_t count = before_wrap(at, written_ - measured_);
        lock.unlock();
        meter_.add(std::span<const double>(ring_.get() + at % ring_samples,
                                           static_cast<std::size_t>(count)));
        lock.lock();
        measured_ += count;
        changed_.notify_all();
    }
}

}  // namespace quorvane
