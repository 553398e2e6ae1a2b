// The take window's picture, made on every core: the one a single thread makes.

#include "analysis/take_overview.h"
#include "analysis/take_picture.h"
#include "flow/take_flow.h"
#include "prepare/prepared_take.h"
#include "render_support.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quorvane;

// The expected side of the comparisons below: the folded waveform and the pitch curve of one take,
// kept together so that both come from the same prepared take.
struct OneThread {
    WaveformOverview waveform;
    std::vector<double> pitch_hz;
};

// The picture as one thread makes it: every frame in order, and the pitch column by column.
OneThread one_thread_picture(const PreparedTake& take) {
    // The overview is sized by the take's length and channel count before any samples arrive; the
    // pitch curve starts empty and is filled last.
    OneThread one{WaveformOverview(take.total_samples(), take.channels()), {}};
    // total_samples() counts frames, so the buffer needs that number times the channels: 1000
    // stereo frames take 2000 doubles.
    std::vector<double> frames(static_cast<std::size_t>(take.total_samples() * take.channels()));
    take_samples(take, 0, frames);
    // The whole take goes in with a single add from frame 0, so no block edge can influence the
    // reference.
    one.waveform.add(0, frames);
    // No cancel flag is passed, so nothing can stop the curve early, and the last argument keeps
    // the work on one thread.
    one.pitch_hz = pitch_overview(take.drone(), take.total_samples(), nullptr, 1);
    return one;
}

// Shows each take in a TakePicture, waits for it to be complete, then compares it with the
// reference. The comparisons are exact, with no tolerance, so sharing the work among threads may
// not change even the last bit of a column.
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
        const PreparedTake take =
            prepare_take(Take{test::short_patch(c.patch), 21, c.ends, c.width});
        const OneThread one = one_thread_picture(take);
        TakePicture picture;
        picture.show_take(take);
        // Snapshots can be taken while the picture is still being made, so both parts are awaited:
        // every waveform column done and a pitch curve present. Waiting for one alone could
        // compare a half-made picture.
        const auto whole = [&] {
            const TakePicture::Snapshot s = picture.snapshot();
            return s.columns_done == one.waveform.columns() && !s.pitch_hz.empty();
        };
        // An assertion, so that a picture that never completes ends the test before unfinished
        // data is compared.
        ASSERT_TRUE(testing_support::eventually(whole));
        const TakePicture::Snapshot s = picture.snapshot();
        // The form of std::equal with both ends given also compares lengths, so a missing or extra
        // column fails.
        EXPECT_TRUE(std::equal(s.min.begin(), s.min.end(), one.waveform.min().begin(),
                               one.waveform.min().end()));
        EXPECT_TRUE(std::equal(s.max.begin(), s.max.end(), one.waveform.max().begin(),
                               one.waveform.max().end()));
        EXPECT_EQ(s.pitch_hz, one.pitch_hz);
        // The curve is also asked for directly, without a picture, to tie its result to the
        // one-thread curve for several thread counts, zero included.
        for (const unsigned threads : {2u, 7u, 0u})
            EXPECT_EQ(pitch_overview(take.drone(), take.total_samples(), nullptr, threads),
                      one.pitch_hz)
                << threads << " threads";
    }
}

// The picture a render feeds, its blocks folded ahead on the threads that made them, however the
// flow cuts them: the same as one thread makes of the take.
TEST(ParallelPicture, TheRendersPictureIsTheOneThreadOne) {
    struct Split {
        unsigned threads;
        std::size_t block;
    };
    // Block sizes of 7, 1000 and 4097 put the block edges in different places, 4097 being one past
    // a power of two; the last split passes zero for both settings.
    const Split splits[] = {{1, 7}, {3, 1000}, {2, 4097}, {0, 0}};
    for (const int rate : {1000, 8000})
        for (const double width : {0.0, 100.0}) {
            const Take take{test::short_patch({{PatchKey::sample_rate_switch,
                                                std::to_string(rate)}}),
                            43, {0.5, 0.5, 2}, width};
            // Made once for each take, outside the loop over splits, because neither the thread
            // count nor the block size is part of the take. Two rates, two widths and four splits
            // give sixteen renders against four references.
            const OneThread one = one_thread_picture(prepare_take(take));
            for (const Split& split : splits) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, width " + std::to_string(width) + ", " +
                             std::to_string(split.threads) + " threads, blocks of " +
                             std::to_string(split.block));
                // A new picture for each split, so columns left by an earlier render cannot
                // satisfy the checks. It is declared before the flow runs because the sink array
                // holds a pointer into it.
                TakePicture picture;
                TakeSink* const sinks[] = {&picture.render_sink()};
                RenderControl control;
                control.threads = split.threads;
                control.block_samples = split.block;
                run_take_flow(take, control, sinks);
                // Only the pitch curve is awaited here; the column count is checked afterwards, so
                // the waveform must be complete by the time the curve appears.
                ASSERT_TRUE(testing_support::eventually(
                    [&] { return !picture.snapshot().pitch_hz.empty(); }));
                const TakePicture::Snapshot s = picture.snapshot();
                EXPECT_EQ(s.columns_done, one.waveform.columns());
                EXPECT_TRUE(std::equal(s.min.begin(), s.min.end(), one.waveform.min().begin(),
                                       one.waveform.min().end()));
                EXPECT_TRUE(std::equal(s.max.begin(), s.max.end(), one.waveform.max().begin(),
                                       one.waveform.max().end()));
                EXPECT_EQ(s.pitch_hz, one.pitch_hz);
            }
        }
}

// A raised cancel gives no pitch curve, however many threads share the work.
TEST(ParallelPicture, ACancelledPitchCurveIsNone) {
    const PreparedTake take = prepare_take(Take{test::short_patch(), 3, {}, 0});
    // Raised before the first call and not lowered again, so both thread counts meet the same
    // state.
    const std::atomic<bool> cancel{true};
    for (const unsigned threads : {1u, 4u})
        EXPECT_TRUE(pitch_overview(take.drone(), 0, &cancel, threads).empty());
}

}  // namespace
