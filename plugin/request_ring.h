#pragma once

#include "ports.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvane::lv2 {

// What the audio thread asks of the take's maker: the control ports as they stand, or a card or
// take to load. Numbered in the order asked, so that a take made for an older request is known.
struct Request {
    enum class Kind : std::uint8_t { ports, load };
    static constexpr std::size_t path_capacity = 4096;

    Kind kind = Kind::ports;
    std::uint64_t serial = 0;
    std::array<float, port_count> ports{};
    std::uint32_t path_length = 0;
    char path[path_capacity] = {};

    std::string_view path_text() const { return {path, path_length}; }
};

// Requests handed from the audio thread to whoever makes takes, in order, without a lock or a
// wait on the writing side. One writer; the readers take turns (the maker's lock serialises them).
class RequestRing {
public:
    static constexpr std::size_t capacity = 8;

    // False when the ring is full: the writer asks again later.
    bool push(const Request& request) {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) == capacity) return false;
        slots_[w % capacity] = request;
        written_.store(w + 1, std::memory_order_release);
        return true;
    }

    // The oldest request into `out`; false when there is none.
    bool pop(Request& out) {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        if (r == written_.load(std::memory_order_acquire)) return false;
        out = slots_[r % capacity];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Request, capacity> slots_{};
    alignas(64) std::atomic<std::uint64_t> written_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
};

}  // namespace quorvane::lv2
