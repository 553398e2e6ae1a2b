#include "meter_sink.h"

#include "meter_thread.h"

namespace quorvane {

MeterSink::MeterSink() = default;
MeterSink::~MeterSink() = default;

void MeterSink::begin(const TakeFormat& format) {
    meter_ = std::make_unique<MeterThread>(format.sample_rate, format.channels);
}

void MeterSink::write(std::int64_t, std::span<const double> block, std::span<const std::byte>) {
    meter_->add(block);
}

void MeterSink::finish() {
    loudness_ = meter_->result();
    meter_.reset();
}

void MeterSink::abandon() noexcept { meter_.reset(); }

}  // namespace quorvane
