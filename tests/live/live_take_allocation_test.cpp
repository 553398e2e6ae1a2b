// The live take's playing call neither allocates nor frees, through everything a knob can do while
// a take plays: the operators new and delete of this program count what the thread that plays
// asks of them while it is inside render.

#include "live_test_takes.h"
#include "support/allocation_count.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

using test::live_test_take;
using test::prepared;

constexpr std::size_t largest_block = 2048;

// The playing thread's side of a live take: render, counted, block after block.
class Player {
public:
    explicit Player(LiveTake& live)
        : live_(live), out_(largest_block * static_cast<std::size_t>(live.format().channels)) {}

    // Plays `frames` frames in blocks of `block`; the allocations and frees in render.
    void play(std::size_t frames, std::size_t block) {
        const auto channels = static_cast<std::size_t>(live_.format().channels);
        for (std::size_t done = 0; done < frames;) {
            std::size_t n = 0;
            {
                const test::CountAllocations count;
                n = live_.render(std::span(out_).first(block * channels));
            }
            ASSERT_GT(n, 0u) << "the take ended";
            done += n;
        }
    }

private:
    LiveTake& live_;
    std::vector<double> out_;
};

// A take played, changed several times (each change crossfaded), a looped take repeating across
// its end, seeks, and all of it again in stereo: not one allocation or free in render.
TEST(LiveTakeAllocations, NoneWhilePlayingThroughChangesLoopsAndSeeks) {
    const test::Allocations before = test::counted_allocations();
    const TakeEnds loop{0, 0, 2};
    for (const double width : {0.0, 100.0}) {
        SCOPED_TRACE(width > 0 ? "stereo" : "mono");
        std::vector<Take> takes;
        for (const int f : {55, 110, 82, 66}) takes.push_back(live_test_take(f, width));
        const Take looped = live_test_take(55, width, loop);
        std::vector<std::shared_ptr<const PreparedTake>> prepared_takes;
        for (const Take& t : takes) prepared_takes.push_back(prepared(t));
        const auto looped_take = prepared(looped);

        LiveTake live(stream_format(*prepared_takes[0]), largest_block);
        Player player(live);
        live.seek(10000);
        live.offer(prepared_takes[0], takes[0]);
        player.play(4000, 512);
        for (std::size_t i = 1; i < takes.size(); ++i) {
            const std::uint64_t serial = live.offer(prepared_takes[i], takes[i]);
            player.play(2000, 300);
            EXPECT_EQ(live.playing()->serial, serial);
            live.release();
        }
        const std::uint64_t serial = live.offer(looped_take, looped);
        live.set_repeat_loop(true);
        player.play(1000, largest_block);
        EXPECT_EQ(live.playing()->serial, serial);
        live.seek(looped_take->total_samples() - 3000);
        player.play(8000, largest_block);
        EXPECT_LT(live.position(), 8000) << "the loop did not repeat";
        live.seek(12345);
        player.play(1000, 100);
        EXPECT_EQ(live.let_go(), takes.size());
    }
    const test::Allocations counted = test::counted_allocations() - before;
    EXPECT_EQ(counted.made, 0u);
    EXPECT_EQ(counted.freed, 0u);
}

}  // namespace
}  // namespace quorvane
