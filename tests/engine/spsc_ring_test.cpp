/*
 * Tests the ring with one writing and one reading thread, and then its two ways to end: stop and
 * close. Setting stop and calling wake makes a waiting side give up and return false. Closing lets
 * the reader drain what is stored before wait_readable returns false. Results are checked after
 * the other thread has been joined.
 */
#include "pipeline/spsc_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// A ring far smaller than what passes through it, so that both sides wait for each other many
// times and the counters wrap round the storage at every offset.
TEST(SpscRing, HandsOverEverySampleInOrderWhileBothSidesWait) {
    // Blocks of 13 exceed the capacities 1 and 7, so write_all must pass them on in pieces. With
    // 64 several blocks fit, and the fifth one crosses the end of the storage.
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        SpscRing<std::int64_t> ring(capacity);
        std::atomic<bool> stop{false};
        constexpr std::int64_t total = 200'000;
        std::thread writer([&] {
            std::vector<std::int64_t> block;
            for (std::int64_t first = 0; first < total; first += 13) {
                // 200000 = 15384 * 13 + 8, so the last block holds 8 values.
                block.resize(static_cast<std::size_t>(std::min<std::int64_t>(13, total - first)));
                std::iota(block.begin(), block.end(), first);
                ASSERT_TRUE(ring.write_all(block, stop));
            }
            // Without this the reader would wait forever once it had taken the last value.
            ring.close();
        });
        std::int64_t expected = 0;
        bool in_order = true;
        while (ring.wait_readable(stop)) {
            const std::span<const std::int64_t> waiting = ring.readable();
            ASSERT_FALSE(waiting.empty());
            // After the first mismatch the && no longer evaluates expected++, so the count stops
            // there too.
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
