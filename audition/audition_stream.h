#pragma once

#include "bell.h"
#include "pipeline/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quorvane::audition {

// One stream of a take's samples at one rate, from a chosen index on: the feeder writes it, the
// output reads it. A new start or a new rate makes a new stream, so that neither side ever has to
// wait for the other to let go of a ring.
struct AuditionStream {
    AuditionStream(std::uint64_t id, std::int64_t rate, std::int64_t first, std::size_t capacity,
                   std::shared_ptr<Bell> writer_bell)
        : id(id), rate(rate), first(first), ring(capacity), writer_bell(std::move(writer_bell)) {}

    const std::uint64_t id;
    const std::int64_t rate;
    const std::int64_t first;  // the take's index of the ring's first sample
    SpscRing<float> ring;
    // True once every sample of the take up to its end is in the ring, or the stream was given up.
    std::atomic<bool> all_written{false};
    Bell written;                             // rung by the writer: samples came, or the end
    const std::shared_ptr<Bell> writer_bell;  // rung by the reader: room came

    std::int64_t read_index() const { return first + static_cast<std::int64_t>(ring.total_read()); }
    // Everything the stream will ever hold has been read.
    bool drained() const { return all_written.load(std::memory_order_acquire) && ring.available() == 0; }
    // The reader's side: takes up to `count` samples and lets the writer know.
    std::size_t read(float* out, std::size_t count) {
        const std::size_t n = ring.read(out, count);
        if (n > 0) writer_bell->ring();
        return n;
    }
};

}  // namespace quorvane::audition
