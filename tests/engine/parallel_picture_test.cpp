// The take window's picture, made on every core: the one a single thread makes.

#include "analysis/take_overview.h"
#include "analysis/take_picture.h"
#include "prepare/prepared_take.h"
#include "render_support.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quorvane;

struct OneThread {
    WaveformOverview waveform;
    std::vector<double> pitch_hz;
};

// The picture as one thread makes it: every frame in order, and the pitch column by column.
OneThread one_thread_picture(const PreparedTake& take) {
    OneThread one{WaveformOverview(take.total_samples(), take.channels()), {}};
    std::vector<double> frames(static_cast<std::size_t>(take.total_samples() * take.channels()));
    take_samples(take, 0, frames);
    one.waveform.add(0, frames);
    one.pitch_hz = pitch_overview(take.drone(), take.total_samples(), nullptr, 1);
    return one;
}

TEST(ParallelPicture, TheTakeWindowsPictureIsTheOneThreadOne) {
    struct Case {
        const char* name;
        std::vector<std::pair<PatchKey, Value>> patch;
        TakeEnds ends;
        double width;
    };
    const Case cases[] = {
        {"mono, every stage", {{PatchKey::sample_rate_switch, "8000"}, {PatchKey::saturation, 3},
                               {PatchKey::dropouts, 6}, {PatchKey::glitch_chance, 8}}, {}, 0},
        {"stereo, looped and faded", {{PatchKey::sample_rate_switch, "11025"}}, {0.5, 1, 3}, 100},
        {"half speed, a take of fewer frames than columns",
         {{PatchKey::sample_rate_switch, "1000"}, {PatchKey::duration_minutes, 1},
          {PatchKey::tape_speed_switch, "HALF"}}, {}, 37.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedTake take = prepare_take(Take{test::short_patch(c.patch), 21, c.ends, c.width});
        const OneThread one = one_thread_picture(take);
        TakePicture picture;
        picture.show_take(take);
        const auto whole = [&] {
            const TakePicture::Snapshot s = picture.snapshot();
            return s.columns_done == one.waveform.columns() && !s.pitch_hz.empty();
        };
        ASSERT_TRUE(testing_support::eventually(whole));
        const TakePicture::Snapshot s = picture.snapshot();
        EXPECT_TRUE(std::equal(s.min.begin(), s.min.end(), one.waveform.min().begin(),
                               one.waveform.min().end()));
        EXPECT_TRUE(std::equal(s.max.begin(), s.max.end(), one.waveform.max().begin(),
                               one.waveform.max().end()));
        EXPECT_EQ(s.pitch_hz, one.pitch_hz);
        for (const unsigned threads : {2u, 7u, 0u})
            EXPECT_EQ(pitch_overview(take.drone(), take.total_samples(), nullptr, threads),
                      one.pitch_hz)
                << threads << " threads";
    }
}

// A raised cancel gives no pitch curve, however many threads share the work.
TEST(ParallelPicture, ACancelledPitchCurveIsNone) {
    const PreparedTake take = prepare_take(Take{test::short_patch(), 3, {}, 0});
    const std::atomic<bool> cancel{true};
    for (const unsigned threads : {1u, 4u})
        EXPECT_TRUE(pitch_overview(take.drone(), 0, &cancel, threads).empty());
}

}  // namespace
