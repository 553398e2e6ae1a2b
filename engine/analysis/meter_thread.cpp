#include "meter_thread.h"

#include "pipeline/large_array.h"

namespace quorvane {
namespace {

// 2 MiB of samples: one huge page.
constexpr std::size_t ring_samples = std::size_t{1} << 18;

}  // namespace

MeterThread::MeterThread(std::int64_t sample_rate)
    : meter_(sample_rate),
      ring_(large_array<double>(ring_samples), ring_samples),
      thread_([this](std::stop_token stop) { run(stop); }) {}

// The thread's own stop (at destruction) ends it at once; result() lets it measure to the end.
MeterThread::~MeterThread() = default;

void MeterThread::add(std::span<const double> samples) { ring_.write_all(samples, abandon_); }

TakeLoudness MeterThread::result() {
    ring_.close();
    thread_.join();
    return meter_.result();
}

void MeterThread::run(std::stop_token stop) {
    const std::stop_callback abandon(stop, [this] {
        abandon_ = true;
        ring_.wake();
    });
    while (ring_.wait_readable(abandon_)) {
        const std::span<const double> waiting = ring_.readable();
        meter_.add(waiting);
        ring_.consume(waiting.size());
    }
}

}  // namespace quorvane
