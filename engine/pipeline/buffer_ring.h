#pragma once

#include "large_array.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quorvane {

// Blocks in flight between an ordered pipeline's workers and its consumer: a few per thread, so
// that a worker always finds a free slot while the consumer writes; small enough to stay in the
// caches.
inline std::int64_t ring_blocks(unsigned threads) {
    return 4 * static_cast<std::int64_t>(threads) + 2;
}

// `slots` buffers of `size` elements in one large allocation, left unfilled: no copy of zeros, and
// few first-touch faults. Task i of an ordered pipeline uses slot i modulo slots.
template <class T>
struct BufferRing {
    BufferRing(std::int64_t slots, std::int64_t size)
        : slots(slots), size(size),
          data(slots > 0 ? large_array<T>(static_cast<std::size_t>(slots * size)) : nullptr) {}
    // Slot for task i, `length` elements long.
    std::span<T> slot(std::int64_t i, std::int64_t length) const {
        return std::span<T>(data.get() + (i % slots) * size, static_cast<std::size_t>(length));
    }
    std::int64_t slots, size;
    std::shared_ptr<T[]> data;
};

}  // namespace quorvane
