#pragma once

#include "take_maker.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane::lv2 {

// Where the host's transport stands: the frame of the next sample, and whether it rolls. Before
// the host says anything it rolls from frame 0, as a host without a transport runs its plugins.
struct Transport {
    std::int64_t frame = 0;
    bool rolling = true;
};

// A change of take while the transport rolls is crossfaded over this long, as the panel's Play
// crossfades one.
inline constexpr double crossfade_seconds = 0.010;

// The incoming take's share at step j of a crossfade of `length` steps: a raised cosine rising
// from near 0 to near 1, the same for both channels of a frame.
double crossfade_gain(std::int64_t j, std::int64_t length);

// Plays takes in time with the transport on the audio thread: take frame f at host frame f;
// silence while stopped, before frame 0 and past the take's end, or there the loop again when
// repeat is on and the take has one. Takes over a new take with a crossfade while rolling, at
// once while stopped. Never allocates, locks or waits; takes that are done with are handed out
// through retired() for another thread to let go.
class TakePlayer {
public:
    explicit TakePlayer(std::int64_t rate);

    // Owns `box` from now on. A take arriving during a crossfade waits for its end (a later one
    // replaces it); the take already playing or waiting is not taken over again.
    void offer(TakeBox* box, bool rolling);
    // Owns `box` from now on only to hand it out through retired().
    void discard(TakeBox* box) { retire(box); }

    // `frames` frames for both outputs from the transport's frame on; advances the transport's
    // frame when it rolls.
    void play(float* left, float* right, std::size_t frames, Transport& transport, bool repeat);

    // Takes no longer played, at most max_retired; clear_retired() once they are handed on.
    static constexpr std::size_t max_retired = 16;
    std::size_t retired_count() const { return retired_count_; }
    TakeBox* retired(std::size_t i) const { return retired_[i]; }
    // Keeps the first `kept` of them, rearranged by keep_retired, for the next time.
    void keep_retired(std::size_t i, TakeBox* box) { retired_[i] = box; }
    void clear_retired(std::size_t kept = 0) { retired_count_ = kept; }

    // Lets every take go: for the plugin's end, off the audio thread.
    void release_all();

    bool has_take() const { return current_ != nullptr; }

private:
    static constexpr std::size_t chunk_frames = 256;

    void retire(TakeBox* box);
    void settle_when_stopped();
    // Frames [frame, frame + n) of `box` (silence where it has none) as left and right.
    void frames_of(const TakeBox* box, std::int64_t frame, std::size_t n, bool repeat,
                   double* left, double* right);

    std::int64_t fade_frames_;
    TakeBox* current_ = nullptr;
    TakeBox* fading_from_ = nullptr;
    TakeBox* pending_ = nullptr;
    std::int64_t fade_done_ = 0;
    std::array<TakeBox*, max_retired> retired_{};
    std::size_t retired_count_ = 0;
    // Room for one chunk: the take's interleaved frames and the loop's tail, each side of the
    // take playing and of the one fading out.
    std::array<double, 2 * chunk_frames> interleaved_{};
    std::array<double, 2 * chunk_frames> tail_{};
    std::array<double, chunk_frames> left_{}, right_{}, old_left_{}, old_right_{};
};

}  // namespace quorvane::lv2
