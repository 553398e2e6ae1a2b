#pragma once

#include "flow/take_sink.h"
#include "loudness.h"
#include "stretch_loudness.h"

#include <atomic>
#include <memory>
#include <vector>

namespace quorvane {

template <class T>
class StretchWork;

// The take's loudness as a sink of the take flow, over both channels of a stereo take: the blocks
// are gathered ahead, on the threads that made them, into stretches of the take, which threads of
// the meter's own measure many at a time (stretch_loudness.h), beside the render; joined once the
// take is finished, to the figures of one pass over the whole take. The peak is taken ahead,
// block by block.
class MeterSink : public TakeSink {
public:
    MeterSink();
    ~MeterSink() override;

    void begin(const TakeFormat& format) override;
    void ahead(std::int64_t first, std::span<const double> block,
               std::span<std::byte> room) const override;
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override;
    void finish() override;
    void abandon() noexcept override;

    // After finish: how loud the take is.
    TakeLoudness loudness() const { return loudness_; }

private:
    std::int64_t sample_rate_ = 0;
    int channels_ = 1;
    std::int64_t total_ = 0;    // frames
    std::int64_t written_ = 0;  // frames
    std::vector<StretchLoudness> stretches_;
    std::unique_ptr<StretchWork<double>> work_;  // none when the loudness is not measured
    mutable std::atomic<double> peak_{0};
    TakeLoudness loudness_;
};

}  // namespace quorvane
