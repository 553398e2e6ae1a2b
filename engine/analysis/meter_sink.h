#pragma once

#include "flow/take_sink.h"
#include "loudness.h"

#include <memory>

namespace quorvane {

class MeterThread;

// The take's loudness as a sink of the take flow: measured on a thread of its own from the blocks
// as they pass, in one pass, over both channels of a stereo take; ready once the take is finished.
class MeterSink : public TakeSink {
public:
    MeterSink();
    ~MeterSink() override;

    void begin(const TakeFormat& format) override;
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override;
    void finish() override;
    void abandon() noexcept override;

    // After finish: how loud the take is.
    TakeLoudness loudness() const { return loudness_; }

private:
    std::unique_ptr<MeterThread> meter_;
    TakeLoudness loudness_;
};

}  // namespace quorvane
