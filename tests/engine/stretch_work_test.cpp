// Work on stretches of a take whose blocks come from many threads in any order.

#include "pipeline/stretch_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace quorvane;

// Frame n of channel k holds n * 2 + k: every sample says where it belongs.
void fill_frames(std::int64_t at, std::span<std::int64_t> to, int channels) {
    // `at` counts frames while `to` counts interleaved samples, so the index is split by the
    // channel count. With two channels and `at` 10, sample 3 is frame 11 of channel 1 and holds 11
    // * 2 + 1 = 23. With one channel the values are simply the even numbers.
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = (at + static_cast<std::int64_t>(i) / channels) * 2 +
                static_cast<std::int64_t>(i) % channels;
}

// `block` is the frames of one put. `total` stands at 0 in the test's table and is set from the
// cut before use.
struct Blocks {
    std::int64_t total;
    std::int64_t block;
    unsigned threads;
};

// Puts the blocks of a take of `total` frames from `threads` threads, as the flow hands them: taken
// in order, each by the next free thread, and put when it is made, some later than others.
void put_all(StretchWork<std::int64_t>& work, const Blocks& b, int channels) {
    // Rounded up, so a remainder gets a block of its own: 100000 frames in blocks of 16384 make 7,
    // the last of 1696 frames.
    const std::int64_t count = (b.total + b.block - 1) / b.block;
    std::atomic<std::int64_t> next{0};
    // Declared after `next`, so the threads are joined before the counter they share goes away.
    // The join also means that every put has returned when this function does, which lets the
    // caller go straight on to finish().
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < b.threads; ++t)
        threads.emplace_back([&, t] {
            // Seeded by the thread's number: each thread draws the same delays on every run,
            // though how the threads interleave still varies.
            std::mt19937 late(t);
            for (std::int64_t i; (i = next++) < count;) {
                if (late() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                const std::int64_t first = i * b.block;
                work.put(first, std::min(b.block, b.total - first),
                         [&](std::int64_t at, std::span<std::int64_t> to) {
                             fill_frames(at, to, channels);
                         });
            }
        });
}

TEST(StretchWork, EveryStretchSeesItsLeadAndItsFramesAndTheTurnsComeInOrder) {
    const StretchCut cuts[] = {{100000, 4096, 0}, {100000, 4410, 2205}, {5000, 4096, 1000},
                               {1, 64, 10}, {65536, 65536, 100}};
    // The block of 200000 is longer than any of the takes, so a single put brings the whole take:
    // with stretches of 4096 that is 25 stretches through 2 or 5 slots.
    const Blocks blocks[] = {{0, 1000, 4}, {0, 7, 3}, {0, 16384, 8}, {0, 200000, 2}};
    for (const StretchCut& cut : cuts)
        for (Blocks b : blocks)
            for (const int channels : {1, 2})
                for (const std::size_t slots : {std::size_t{2}, std::size_t{5}}) {
                    SCOPED_TRACE(std::to_string(cut.total) + " frames, stretches of " +
                                 std::to_string(cut.length) + " led by " +
                                 std::to_string(cut.lead) + ", blocks of " +
                                 std::to_string(b.block) + ", " + std::to_string(channels) +
                                 " channels, " + std::to_string(slots) + " slots");
                    b.total = cut.total;
                    std::vector<int> seen(static_cast<std::size_t>(cut.count()), 0);
                    std::vector<std::int64_t> turns;
                    std::atomic<int> wrong{0};
                    // The first function may run on several threads at once, so it counts errors
                    // in an atomic and marks only its own stretch's element of `seen`. The second
                    // appends to a plain vector with no lock, which relies on the turns coming one
                    // at a time.
                    StretchWork<std::int64_t> work(
                        cut, channels, 3, slots,
                        [&](std::int64_t s, std::span<const std::int64_t> samples) {
                            std::vector<std::int64_t> want(samples.size());
                            fill_frames(cut.from(s), want, channels);
                            if (!std::equal(want.begin(), want.end(), samples.begin(),
                                            samples.end()))
                                ++wrong;
                            ++seen[static_cast<std::size_t>(s)];
                        },
                        [&](std::int64_t s, std::span<const std::int64_t>) {
                            turns.push_back(s);
                        });
                    put_all(work, b, channels);
                    work.finish();
                    EXPECT_EQ(wrong, 0);
                    // Counting the entries that equal 1 catches both a stretch left out and one
                    // worked twice.
                    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), cut.count());
                    std::vector<std::int64_t> in_order(static_cast<std::size_t>(cut.count()));
                    std::iota(in_order.begin(), in_order.end(), 0);
                    EXPECT_EQ(turns, in_order);
                }
}

TEST(StretchWork, AFailedWorkStopsThePutsAndIsRethrown) {
    // 256 stretches, of which number 10 is complete once 45056 frames are in, at the 46th put of
    // about a thousand. The failure therefore comes with most of the take still to be put.
    const StretchCut cut{1 << 20, 4096, 512};
    for (const bool in_order : {false, true}) {
        const auto fail_at_ten = [](std::int64_t s, std::span<const std::int64_t>) {
            if (s == 10) throw std::runtime_error("disk full");
        };
        const auto nothing = [](std::int64_t, std::span<const std::int64_t>) {};
        // The two lambdas meet in one type here only because neither captures anything and both
        // convert to the same function pointer. A capture added to either stops this from
        // compiling.
        StretchWork<std::int64_t> work(cut, 1, 4, 3, in_order ? nothing : fail_at_ten,
                                       in_order ? StretchWork<std::int64_t>::Work(fail_at_ten)
                                                : StretchWork<std::int64_t>::Work());
        // The loop and finish() stand in one statement because the failure may surface in any
        // later put or only at the end, depending on the threads.
        EXPECT_THROW(
            {
                for (std::int64_t first = 0; first < cut.total; first += 1000)
                    work.put(first, std::min<std::int64_t>(1000, cut.total - first),
                             [](std::int64_t, std::span<std::int64_t>) {});
                work.finish();
            },
            std::runtime_error);
    }
}

TEST(StretchWork, DestroyedBeforeFinishItStopsWithoutTheRest) {
    const StretchCut cut{1 << 16, 1024, 0};
    // Outside the inner scope, so that it outlives the work that counts in it and can be read
    // after the destructor has run.
    std::atomic<int> worked{0};
    {
        StretchWork<double> work(cut, 1, 2, 4, [&](std::int64_t, std::span<const double>) {
            ++worked;
        });
        // 5000 frames fill four stretches of 1024 and leave 904 frames of a fifth, out of 64. How
        // many of the four are worked before the destructor steps in is a matter of timing, hence
        // an upper bound below and not an exact count.
        work.put(0, 5000, [](std::int64_t, std::span<double> to) {
            std::fill(to.begin(), to.end(), 0.0);
        });
    }
    EXPECT_LE(worked, 4);  // the whole stretches, at most; none of the rest waits for frames
}

}  // namespace
