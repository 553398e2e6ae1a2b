#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace quorvane::audition {

// A single-producer, single-consumer ring of 32-bit samples: one thread writes, another reads,
// neither waits for the other. The reading side (the sound server's pace) only copies and moves
// an atomic counter, so it never blocks, computes or allocates.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity)
        : capacity_(capacity), data_(std::make_unique<float[]>(capacity)) {}

    std::size_t capacity() const { return capacity_; }

    // Writer side.
    std::size_t free_space() const {
        return capacity_ - static_cast<std::size_t>(written_.load(std::memory_order_relaxed) -
                                                     read_.load(std::memory_order_acquire));
    }
    // Appends as many of `samples` as fit; returns how many.
    std::size_t write(std::span<const float> samples) {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(samples.size(), free_space());
        copy_in(samples.data(), w, n);
        written_.store(w + n, std::memory_order_release);
        return n;
    }

    // Reader side: copies up to `count` samples to `out` (any alignment); returns how many.
    std::size_t read(void* out, std::size_t count) {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::size_t n =
            std::min(count, static_cast<std::size_t>(written_.load(std::memory_order_acquire) - r));
        copy_out(out, r, n);
        read_.store(r + n, std::memory_order_release);
        return n;
    }

    // Either side.
    std::size_t available() const {
        return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                         read_.load(std::memory_order_acquire));
    }
    std::uint64_t total_read() const { return read_.load(std::memory_order_acquire); }
    std::uint64_t total_written() const { return written_.load(std::memory_order_acquire); }

    // Empties the ring and its counts; only while neither side is using it.
    void reset() {
        written_.store(0);
        read_.store(0);
    }

private:
    void copy_in(const float* from, std::uint64_t at, std::size_t n) {
        const std::size_t start = static_cast<std::size_t>(at % capacity_);
        const std::size_t first = std::min(n, capacity_ - start);
        std::memcpy(data_.get() + start, from, first * sizeof(float));
        std::memcpy(data_.get(), from + first, (n - first) * sizeof(float));
    }
    void copy_out(void* to, std::uint64_t at, std::size_t n) const {
        const std::size_t start = static_cast<std::size_t>(at % capacity_);
        const std::size_t first = std::min(n, capacity_ - start);
        auto* bytes = static_cast<unsigned char*>(to);
        std::memcpy(bytes, data_.get() + start, first * sizeof(float));
        std::memcpy(bytes + first * sizeof(float), data_.get(), (n - first) * sizeof(float));
    }

    // The cache line of the x86-64 and ARMv8 cores we run on. (GCC warns that its
    // std::hardware_destructive_interference_size may change between versions, which a layout
    // in a header must not.)
    static constexpr std::size_t line = 64;
    const std::size_t capacity_;
    std::unique_ptr<float[]> data_;
    // Each counter on a cache line of its own: the writer's stores do not keep evicting the
    // reader's line, nor the other way round.
    alignas(line) std::atomic<std::uint64_t> written_{0};
    alignas(line) std::atomic<std::uint64_t> read_{0};
};

}  // namespace quorvane::audition
