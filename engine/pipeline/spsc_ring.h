#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

namespace quorvane {

// A ring that hands samples from one thread to another: one thread writes, one reads, in order.
// Neither side takes a lock. A side that must wait (write_all for room, wait_readable for samples)
// sleeps on a bell (C++20 atomic wait, a futex on Linux) that the other side rings with each move,
// and close and wake ring too, so nothing polls and no wake-up is lost. The non-waiting calls only
// copy, move one counter and ring: fit for a sound server's callback. Each side's counter and the
// bell it rings live on a cache line of their own, so that the sides do not take the line from
// each other on every move.
//
// Storage comes from the caller (e.g. a huge page), `capacity` elements of a plain type.
template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SpscRing(std::shared_ptr<T[]> storage, std::size_t capacity)
        : capacity_(capacity), data_(std::move(storage)) {}
    explicit SpscRing(std::size_t capacity)
        : SpscRing(std::shared_ptr<T[]>(new T[capacity]), capacity) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Writer side.
    std::size_t free_space() const {
        return capacity_ - static_cast<std::size_t>(written_.value.load(std::memory_order_relaxed) -
                                                     read_.value.load(std::memory_order_acquire));
    }
    // Appends as many of `items` as fit now; returns how many.
    std::size_t write(std::span<const T> items) {
        const std::uint64_t w = written_.value.load(std::memory_order_relaxed);
        const std::size_t n = std::min(items.size(), free_space());
        copy_in(items.data(), w, n);
        publish(written_, w + n);
        return n;
    }
    // Appends all of `items`, sleeping while the ring is full. Returns false, with only part
    // written, once `stop` is raised (whoever raises it calls wake()).
    bool write_all(std::span<const T> items, const std::atomic<bool>& stop) {
        while (!items.empty()) {
            const std::uint32_t bell = read_.bell.load(std::memory_order_acquire);
            items = items.subspan(write(items));
            if (items.empty()) break;
            if (stop.load(std::memory_order_acquire)) return false;
            if (free_space() == 0) read_.bell.wait(bell, std::memory_order_acquire);
        }
        return true;
    }
    // Sleeps until fewer than `fill` items wait to be read (a writer that keeps only so much
    // ahead of its reader); false once `stop` is raised (whoever raises it calls wake()).
    bool wait_fill_below(std::size_t fill, const std::atomic<bool>& stop) {
        for (;;) {
            const std::uint32_t bell = read_.bell.load(std::memory_order_acquire);
            if (stop.load(std::memory_order_acquire)) return false;
            if (available() < fill) return true;
            read_.bell.wait(bell, std::memory_order_acquire);
        }
    }
    // No more will be written: a reader waiting for samples returns.
    void close() {
        closed_.store(true, std::memory_order_release);
        wake();
    }

    // Reader side: copies up to `count` items to `out` (any alignment); returns how many.
    std::size_t read(void* out, std::size_t count) {
        const std::uint64_t r = read_.value.load(std::memory_order_relaxed);
        const std::size_t n = std::min(
            count, static_cast<std::size_t>(written_.value.load(std::memory_order_acquire) - r));
        copy_out(out, r, n);
        publish(read_, r + n);
        return n;
    }
    // The items waiting, as far as they lie in one piece; consume() gives them back.
    std::span<const T> readable() const {
        const std::uint64_t r = read_.value.load(std::memory_order_relaxed);
        const auto waiting =
            static_cast<std::size_t>(written_.value.load(std::memory_order_acquire) - r);
        const auto start = static_cast<std::size_t>(r % capacity_);
        return {data_.get() + start, std::min(waiting, capacity_ - start)};
    }
    void consume(std::size_t n) { publish(read_, read_.value.load(std::memory_order_relaxed) + n); }
    // Sleeps until something can be read; false once the ring is closed and read to its end, or
    // `stop` is raised (whoever raises it calls wake()).
    bool wait_readable(const std::atomic<bool>& stop) {
        for (;;) {
            const std::uint32_t bell = written_.bell.load(std::memory_order_acquire);
            // Anything written before a close is read first.
            const bool closed = closed_.load(std::memory_order_acquire);
            if (available() > 0) return true;
            if (closed || stop.load(std::memory_order_acquire)) return false;
            written_.bell.wait(bell, std::memory_order_acquire);
        }
    }

    // Either side.
    std::size_t available() const {
        return static_cast<std::size_t>(written_.value.load(std::memory_order_acquire) -
                                         read_.value.load(std::memory_order_acquire));
    }
    std::uint64_t total_read() const { return read_.value.load(std::memory_order_acquire); }
    bool closed() const { return closed_.load(std::memory_order_acquire); }
    // Wakes a side that sleeps in write_all or wait_readable, to look at its stop flag.
    void wake() {
        ring(written_);
        ring(read_);
    }

private:
    // A side's count of items, and the bell it rings for the other side when it moves.
    struct alignas(64) Counter {
        std::atomic<std::uint64_t> value{0};
        std::atomic<std::uint32_t> bell{0};
    };

    static void ring(Counter& counter) {
        counter.bell.fetch_add(1, std::memory_order_release);
        counter.bell.notify_all();
    }
    static void publish(Counter& counter, std::uint64_t to) {
        counter.value.store(to, std::memory_order_release);
        ring(counter);
    }
    void copy_in(const T* from, std::uint64_t at, std::size_t n) {
        const auto start = static_cast<std::size_t>(at % capacity_);
        const std::size_t first = std::min(n, capacity_ - start);
        std::memcpy(data_.get() + start, from, first * sizeof(T));
        std::memcpy(data_.get(), from + first, (n - first) * sizeof(T));
    }
    void copy_out(void* to, std::uint64_t at, std::size_t n) const {
        const auto start = static_cast<std::size_t>(at % capacity_);
        const std::size_t first = std::min(n, capacity_ - start);
        auto* bytes = static_cast<unsigned char*>(to);
        std::memcpy(bytes, data_.get() + start, first * sizeof(T));
        std::memcpy(bytes + first * sizeof(T), data_.get(), (n - first) * sizeof(T));
    }

    const std::size_t capacity_;
    std::shared_ptr<T[]> data_;
    Counter written_;
    Counter read_;
    std::atomic<bool> closed_{false};
};

}  // namespace quorvane
