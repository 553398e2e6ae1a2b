#pragma once

#include "audition_stream.h"
#include "flow/take_sink.h"

#include <memory>
#include <stop_token>
#include <vector>

namespace quorvane::audition {

// The speakers as a sink of the take flow: the take's frames as 32-bit floats (what a float
// file holds) into a stream's ring, from the stream's first frame on (earlier blocks pass
// through: a take recorded from its start while played from later); the blocks' frames have the
// stream's channels. write keeps the ring only a little ahead of its reader, `ahead` frames, and
// `start_ahead` until that many have been read (enough to fill the sound server's buffer at
// once), so that a change of the take reaches the ear soon; it sleeps meanwhile, and it writes
// whole frames only. It returns early once `stop` is requested, and throws Error
// with the reason when the output gave the stream up (the sound server went away).
class StreamSink : public TakeSink {
public:
    StreamSink(std::shared_ptr<AuditionStream> stream, std::size_t ahead, std::size_t start_ahead,
               std::stop_token stop);

    void begin(const TakeFormat&) override {}
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override;
    // No more comes: the reader plays the rest and ends.
    void finish() override { stream_->ring.close(); }
    void abandon() noexcept override { stream_->ring.close(); }

private:
    std::shared_ptr<AuditionStream> stream_;
    std::size_t channels_;
    std::size_t ahead_;        // samples
    std::size_t start_ahead_;  // samples
    std::vector<float> floats_;
    std::stop_callback<std::function<void()>> wake_on_stop_;
};

}  // namespace quorvane::audition
