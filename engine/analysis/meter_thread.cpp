/*
 * Carries samples from the rendering thread through a ring to a second thread that measures their
 * loudness.
 */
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
      thread_([this] { run(); }) {}

MeterThread::~MeterThread() {
    if (!thread_.joinable()) return;
    // Set before the wake, so that the woken thread finds it and leaves its loop.
    abandon_ = true;
    ring_.wake();
    thread_.join();
}

void MeterThread::add(std::span<const double> samples) { ring_.write_all(samples, abandon_); }

TakeLoudness MeterThread::result() {
    ring_.close();
    thread_.join();
    return meter_.result();
}

void MeterThread::run() {
    while (ring_.wait_readable(abandon_)) {
        const std::span<const double> waiting = ring_.readable();
        meter_.add(waiting);
        // Released only after measuring: the span still refers to the ring's own samples.
        ring_.consume(waiting.size());
    }
}

}  // namespace quorvane
