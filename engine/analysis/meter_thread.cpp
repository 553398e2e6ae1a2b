#include "meter_thread.h"

namespace quorvane {
namespace {

// 2 MiB of samples: one huge page. An even number, so that every run the ring hands on holds
// whole frames, of one sample or of two, as every block added does.
constexpr std::size_t ring_samples = std::size_t{1} << 18;

}  // namespace

MeterThread::MeterThread(std::int64_t sample_rate, int channels)
    : meter_(sample_rate, channels),
      worker_(ring_samples, [this](std::span<const double> samples) { meter_.add(samples); }) {}

void MeterThread::add(std::span<const double> samples) { worker_.add(samples); }

TakeLoudness MeterThread::result() {
    worker_.finish();
    return meter_.result();
}

}  // namespace quorvane
