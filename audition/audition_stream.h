#pragma once

#include "pipeline/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace quorvane::audition {

// One stream of a take's frames in one format (rate and channels), from a chosen frame on: the
// take flow writes it (through a StreamSink), the output reads it. A new start or another format
// makes a new stream, so that neither side ever has to wait for the other to let go of a ring.
// Both sides sleep and wake on the ring's own bells only. The ring holds samples, a frame's
// `channels` of them interleaved, and both sides move whole frames only, so that the reader never
// splits one; positions count frames.
struct AuditionStream {
    // `capacity_frames` of ring.
    AuditionStream(std::uint64_t id, std::int64_t rate, int channels, std::int64_t first,
                   std::size_t capacity_frames)
        : id(id),
          rate(rate),
          channels(channels),
          first(first),
          ring(capacity_frames * static_cast<std::size_t>(channels)) {}

    const std::uint64_t id;
    const std::int64_t rate;
    const int channels;        // 1, or 2 for a stereo take: left, then right
    const std::int64_t first;  // the take's index of the ring's first frame
    SpscRing<float> ring;      // closed once every frame up to the take's end is in it, or the
                               // writer gave the stream up

    // The take's index of the next frame to be read.
    std::int64_t read_index() const {
        return first + static_cast<std::int64_t>(ring.total_read()) / channels;
    }
    // Everything the stream will ever hold has been read.
    bool drained() const { return ring.closed() && ring.available() == 0; }

    // The writer's side stops: raised when the flow writing it is stopped, or by the reader when
    // the stream cannot be played (with the reason). The raiser wakes the ring.
    std::atomic<bool> stop_writing{false};
    void fail(std::string reason) {
        {
            std::lock_guard lock(mutex_);
            if (failure_.empty()) failure_ = std::move(reason);
        }
        stop_writing.store(true, std::memory_order_release);
        ring.wake();
    }
    // Why the reader gave up; empty while it plays.
    std::string failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    mutable std::mutex mutex_;
    std::string failure_;
};

}  // namespace quorvane::audition
