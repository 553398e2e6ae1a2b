/*
 * Narrows blocks to float samples and feeds them to the stream's ring no faster than its reader
 * drains it. The writer sleeps on the ring; a stop request raises stop_writing and wakes it, and
 * the failure text then tells a plain stop from a lost output.
 */
#include "stream_sink.h"

#include "base/error.h"

#include <algorithm>

namespace quorvane::audition {

StreamSink::StreamSink(std::shared_ptr<AuditionStream> stream, std::size_t ahead,
                       std::size_t start_ahead, std::stop_token stop)
    : stream_(std::move(stream)),
      channels_(static_cast<std::size_t>(stream_->channels)),
      ahead_(ahead * channels_),
      start_ahead_(start_ahead * channels_),
      wake_on_stop_(std::move(stop), std::function<void()>([s = stream_] {
                        // Set before the wake, or the woken writer could find no reason to leave
                        // and sleep on.
                        s->stop_writing.store(true, std::memory_order_release);
                        s->ring.wake();
                    })) {}

void StreamSink::write(std::int64_t first, std::span<const double> block,
                       std::span<const std::byte>) {
    // The part before the stream's first frame is not heard.
    const std::int64_t skip = std::clamp<std::int64_t>(
        stream_->first - first, 0, static_cast<std::int64_t>(block.size() / channels_));
    // With the stream starting at frame 1000, a 256-frame block from 900 loses 100 frames; one
    // from 0 loses all 256.
    block = block.subspan(static_cast<std::size_t>(skip) * channels_);
    floats_.resize(block.size());
    std::transform(block.begin(), block.end(), floats_.begin(),
                   [](double x) { return static_cast<float>(x); });
    SpscRing<float>& ring = stream_->ring;
    for (std::span<const float> rest(floats_); !rest.empty();) {
        const std::size_t fill =
            ring.total_read() < start_ahead_ ? start_ahead_ : ahead_;
        if (!ring.wait_fill_below(fill, stream_->stop_writing)) {
            const std::string failure = stream_->failure();
            if (!failure.empty()) throw Error(failure);
            return;  // stopped
        }
        const std::size_t room = std::min(fill - ring.available(), ring.free_space());
        // With two channels, room for 7 samples gives 6, so no frame is split.
        const std::size_t whole_frames = std::min(room, rest.size()) / channels_ * channels_;
        rest = rest.subspan(ring.write(rest.first(whole_frames)));
    }
}

}  // namespace quorvane::audition
