#pragma once

#include "live/live_take.h"
#include "prepare/prepared_take.h"
#include "take_value/take.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvane::lv2 {

// Where the host's transport stands: the frame of the next sample, and whether it rolls. Before
// the host says anything it rolls from frame 0, as a host without a transport runs its plugins.
struct Transport {
    std::int64_t frame = 0;
    bool rolling = true;
};

// The take playing in the host, on the live take (live/live_take.h): take frame f at host frame
// f; silence while stopped, before frame 0 and past the take's end, or there the loop again when
// repeat is on and the take has one. A mono take and a stereo one need live takes of their own
// (their frames differ in size): a change between the two crossfades from one to the other over
// the live take's crossfade, as a change within one does. While stopped a new take takes over at
// once, with nothing heard to fade.
//
// Which thread may call what, as on the live take: play on the host's audio thread; offer and
// release on any other (the worker's), or on the audio thread in an export, between plays, where
// nothing is live.
class TakePlayer {
public:
    explicit TakePlayer(std::int64_t rate);

    void offer(std::shared_ptr<const PreparedTake> take, Take value);
    void release();
    // How many takes have been let go of so far: a new count asks for release().
    std::uint64_t let_go() const { return mono_.let_go() + stereo_.let_go(); }

    // `frames` frames for both outputs from the transport's frame on; advances the transport's
    // frame when it rolls.
    void play(float* left, float* right, std::size_t frames, Transport& transport, bool repeat);

    static constexpr std::size_t block_frames = 512;

private:
    struct Side {
        LiveTake& live;
        std::atomic<std::uint64_t>& offered;  // the serial of its newest offer
    };
    Side side(int channels);
    // Whether `side`'s newest offer is not playing yet.
    bool offer_waits(Side side);
    // Makes `side`'s waiting offer play from `frame` with no crossfade.
    void take_over_at_once(Side side, std::int64_t frame);
    // Frames [frame, frame + n) of `side`'s take as left and right; silence where it has none.
    void frames_of(Side side, std::int64_t frame, std::size_t n, bool repeat, double* left,
                   double* right);

    LiveTake mono_;
    LiveTake stereo_;
    std::atomic<std::uint64_t> mono_offered_{0};
    std::atomic<std::uint64_t> stereo_offered_{0};
    std::atomic<int> newest_channels_{0};  // of the newest offer; 0 before the first
    const std::int64_t fade_frames_;

    // The audio thread's own.
    int current_channels_ = 0;
    int fading_channels_ = 0;  // while a change between mono and stereo crossfades
    std::int64_t fade_done_ = 0;
    std::array<double, 2 * block_frames> frames_{};
    std::array<double, block_frames> left_{}, right_{}, old_left_{}, old_right_{};
    std::array<double, 2 * block_frames> mixed_{}, old_mixed_{};
};

}  // namespace quorvane::lv2
