#pragma once

#include "take_value/sample_format.h"
#include "take_value/take.h"
#include "take_value/take_ends.h"
#include "prepared_drone.h"
#include "render_control.h"
#include "take_plan.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quorvane {

struct PreparedTakeParts;  // the engine's own: the drone and the shaping of the take's ends

// A take made ready to give any stretch of its samples: the prepared drone with the take's ends
// (fades, a seamless loop) as the last stage of its sound. What every route hands on to its
// sinks. A small value: copies share one read-only state, so any number of threads may use them.
class PreparedTake {
public:
    explicit PreparedTake(std::shared_ptr<const PreparedTakeParts> parts);

    // The drone under the ends. With a loop it goes on past the take's end (the loop's crossfade
    // starts from that continuation), so its plan counts more samples than the take.
    const PreparedDrone& drone() const;
    std::int64_t total_samples() const;  // frames
    // 1, or 2 for a stereo take: take_samples gives frames of left and right.
    int channels() const;
    double stereo_width() const;
    std::int64_t sample_rate() const;
    SampleFormat format() const;
    std::uint64_t seed() const;
    const TakeEnds& ends() const;
    // The part of the whole work (0 to 1) that preparing took, as its progress reported it: the
    // writing of the blocks reports the rest.
    double preparation_share() const;
    // The factor the whole take is scaled by so that a loop's crossfade stays within the peak
    // limit: 1 when it needs none.
    double loop_scale() const;
    // Where each take of a piece begins, in frames from the piece's start: {0} for a take alone.
    // Each join lies in the head of the take that begins there.
    std::vector<std::int64_t> take_starts() const;
    // The piece's parts as its file records them, the later cards left to the file's route
    // (recorded_piece in take_plan.h); a take alone for any other take.
    RecordedPiece recorded_piece() const;
    const PreparedTakeParts& parts() const { return *parts_; }

private:
    std::shared_ptr<const PreparedTakeParts> parts_;
};

// Runs the whole-signal passes of a planned take with control's threads, progress and cancel
// flag, and measures what the loop's crossfade needs. Throws RenderCancelled when cancelled,
// Error when out of memory.
PreparedTake prepare_take(const TakePlan& plan, const RenderControl& control = {});
// The same for a take not planned yet: plans it first (plan_take: every check, and the seed).
PreparedTake prepare_take(const Take& take, const RenderControl& control = {});

// The drone of take i of a piece (0 for a take alone: its own drone): the one the piece holds now,
// or else one prepared here and held by nobody else, so that a reader of the whole piece (its
// pitch curve) does not push out the takes that are playing.
PreparedDrone piece_take_drone(const PreparedTake& take, std::size_t i);

// A piece about to take over from `now` while it plays (a change of a knob): the take of `next`
// that stands where `now` plays is prepared here, on the caller's thread, so that the flow does
// not wait for it when it crosses over. Gives the index of that take; nothing, and does nothing,
// for takes that are no pieces.
std::optional<std::size_t> prepare_where_playing(const PreparedTake& next,
                                                 const PreparedTake& now);

// Take frames [first, first + out.size() / channels()), interleaved, exactly as a take's file
// holds them (after the peak limit and the ends, before the file's conversion). `tail` is room
// for the loop's crossfade (the drone past the take's end), out.size() long; where it is
// shorter, the room is allocated here. Thread-safe for a shared take; the range must lie within
// the take.
void take_samples(const PreparedTake& take, std::int64_t first, std::span<double> out,
                  std::span<double> tail = {});

}  // namespace quorvane
