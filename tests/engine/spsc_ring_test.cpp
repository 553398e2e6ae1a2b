#include "pipeline/spsc_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Every item in order, with the counters wrapping round the storage at every offset: writes and
// reads of every length up to the capacity (and past it, cut to what fits), through both reading
// calls, on one thread, so nothing depends on how the threads are scheduled.
TEST(SpscRing, HandsOverEveryItemInOrderAtEveryOffsetOfTheStorage) {
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        SpscRing<std::int64_t> ring(capacity);
        std::int64_t next_in = 0;
        std::int64_t next_out = 0;
        bool in_order = true;
        // How often a write and a read began at each offset of the storage.
        std::vector<std::size_t> writes_at(capacity, 0);
        std::vector<std::size_t> reads_at(capacity, 0);
        for (std::size_t round = 0; round < capacity * capacity * 4 + 16; ++round) {
            // Lengths from 1 to capacity + 2, in an order that does not repeat with the capacity.
            const std::size_t want = 1 + (round * 5 + round / capacity) % (capacity + 2);
            std::vector<std::int64_t> block(want);
            std::iota(block.begin(), block.end(), next_in);
            const std::size_t fits = std::min(want, ring.free_space());
            if (fits > 0) writes_at[static_cast<std::size_t>(next_in) % capacity] += 1;
            ASSERT_EQ(ring.write(block), fits) << capacity;
            next_in += static_cast<std::int64_t>(fits);
            ASSERT_EQ(ring.available(), static_cast<std::size_t>(next_in - next_out));

            const std::size_t take = 1 + (round * 3) % (capacity + 1);
            if (next_in > next_out) reads_at[static_cast<std::size_t>(next_out) % capacity] += 1;
            if (round % 2 == 0) {
                const std::span<const std::int64_t> waiting = ring.readable();
                const std::size_t n = std::min(take, waiting.size());
                for (std::size_t i = 0; i < n; ++i) in_order = in_order && waiting[i] == next_out++;
                ring.consume(n);
            } else {
                std::vector<std::int64_t> out(take);
                const std::size_t n = ring.read(out.data(), take);
                const auto waiting = static_cast<std::size_t>(next_in - next_out);
                ASSERT_EQ(n, std::min(take, waiting));
                for (std::size_t i = 0; i < n; ++i) in_order = in_order && out[i] == next_out++;
            }
        }
        EXPECT_TRUE(in_order) << capacity;
        EXPECT_EQ(ring.total_read(), static_cast<std::uint64_t>(next_out)) << capacity;
        EXPECT_GT(next_out, static_cast<std::int64_t>(capacity * capacity)) << capacity;
        for (std::size_t at = 0; at < capacity; ++at) {
            EXPECT_GT(writes_at[at], 0u) << "capacity " << capacity << ", offset " << at;
            EXPECT_GT(reads_at[at], 0u) << "capacity " << capacity << ", offset " << at;
        }
    }
}

// Both sides sleep and are woken by each other: the writer whenever the ring is full, the reader
// whenever it is empty, at a capacity that keeps them waiting on nearly every item. A wake-up lost
// would hang the test; a few thousand hand-overs show it as well as a few hundred thousand, and
// stay quick where the processors are busy with other work.
TEST(SpscRing, BothSidesWaitForEachOtherAndEveryItemArrivesInOrder) {
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}}) {
        SpscRing<std::int64_t> ring(capacity);
        std::atomic<bool> stop{false};
        constexpr std::int64_t total = 2'000;
        std::thread writer([&] {
            std::vector<std::int64_t> block;
            for (std::int64_t first = 0; first < total; first += 13) {
                block.resize(static_cast<std::size_t>(std::min<std::int64_t>(13, total - first)));
                std::iota(block.begin(), block.end(), first);
                ASSERT_TRUE(ring.write_all(block, stop));
            }
            ring.close();
        });
        std::int64_t expected = 0;
        bool in_order = true;
        while (ring.wait_readable(stop)) {
            const std::span<const std::int64_t> waiting = ring.readable();
            ASSERT_FALSE(waiting.empty());
            for (const std::int64_t x : waiting) in_order = in_order && x == expected++;
            ring.consume(waiting.size());
        }
        writer.join();
        EXPECT_TRUE(in_order) << capacity;
        EXPECT_EQ(expected, total) << capacity;
        EXPECT_EQ(ring.total_read(), static_cast<std::uint64_t>(total));
    }
}

TEST(SpscRing, StopWakesASideThatWaits) {
    SpscRing<float> ring(4);
    std::atomic<bool> stop{false};
    const std::vector<float> more(10, 1.0f);
    // Starts as true so that the false checked below must come from write_all.
    bool written = true;
    std::thread writer([&] { written = ring.write_all(more, stop); });  // waits: only 4 fit
    while (ring.available() < 4) std::this_thread::yield();
    // stop is set before wake; in the other order the writer could wake, see false and go back to
    // waiting.
    stop = true;
    ring.wake();
    writer.join();
    EXPECT_FALSE(written);

    SpscRing<float> empty(4);
    std::atomic<bool> stop_reader{false};
    bool readable = true;
    std::thread reader([&] { readable = empty.wait_readable(stop_reader); });
    stop_reader = true;
    empty.wake();
    reader.join();
    EXPECT_FALSE(readable);
}

TEST(SpscRing, CloseLetsTheReaderTakeWhatWasWrittenFirst) {
    SpscRing<double> ring(8);
    std::atomic<bool> stop{false};
    const std::vector<double> three{1.0, 2.0, 3.0};
    ASSERT_EQ(ring.write(three), 3u);
    ring.close();
    ASSERT_TRUE(ring.wait_readable(stop));
    double out[8] = {};
    EXPECT_EQ(ring.read(out, 8), 3u);
    EXPECT_EQ(out[2], 3.0);
    // stop is still false here, so this result comes from the ring being closed and empty.
    EXPECT_FALSE(ring.wait_readable(stop));
}

}  // namespace
}  // namespace quorvane
