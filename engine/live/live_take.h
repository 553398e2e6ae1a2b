#pragma once

#include "take_handover.h"
#include "prepare/prepared_take.h"
#include "take_value/take.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorvane {

// The format of the stream a live take plays into. A take of another needs a stream of its own,
// and a live take of its own.
struct StreamFormat {
    std::int64_t rate = 0;
    int channels = 1;
    friend bool operator==(const StreamFormat&, const StreamFormat&) = default;
};
StreamFormat stream_format(const PreparedTake& take);

// The take that plays now, as frames asked for block by block by one thread, the playing one,
// while other threads prepare its changes. A prepared take offered while one plays takes over at
// the same moment of the take (the same frame index), crossfaded in over crossfade_seconds; the
// first one offered starts at the position sought (the take's start unless seek was called). The
// playing call never allocates, frees, locks, waits or calls the system: its buffers are made here
// for the largest block, the offers come by TakeHandover, and the takes it is done with go back
// to be freed by release().
//
// Which thread may call what:
//   the playing thread        render, and what it reads of the state (state, playing,
//                             position), between renders
//   the preparing threads     offer, release (any thread but the playing one)
//   any thread                fits, seek, set_repeat_loop, let_go
class LiveTake {
public:
    // Blocks of at most `largest_block` frames, in `format`.
    LiveTake(StreamFormat format, std::size_t largest_block);
    LiveTake(const LiveTake&) = delete;
    LiveTake& operator=(const LiveTake&) = delete;

    const StreamFormat& format() const { return format_; }
    // Whether `take` plays in this live take's stream: its sample rate and channels.
    bool fits(const PreparedTake& take) const { return stream_format(take) == format_; }

    // Hands `take` (made from `value`), which must fit, to the playing thread: it takes it at its
    // next block, or once a crossfade under way has ended; an offer not taken by then gives way
    // to a newer one. Returns the offer's serial (HandedTake::serial). Throws Error for a take
    // that does not fit.
    std::uint64_t offer(std::shared_ptr<const PreparedTake> take, Take value);
    // Frees the takes the playing thread has let go of.
    void release() { handover_.release(); }
    // How many takes the playing thread has let go of so far: a new count asks for release().
    std::uint64_t let_go() const { return handover_.given_back_count(); }

    // The next frame to play is the take's frame `frame` (within the take), cut to at once: any
    // crossfade under way ends.
    void seek(std::int64_t frame);
    // Whether a take with a loop runs on from its last frame into its first until stopped. A take
    // without a loop ends at its end all the same.
    void set_repeat_loop(bool repeat) { repeat_loop_.store(repeat, std::memory_order_relaxed); }

    // Fills the first k frames of `out` (interleaved, the format's channels) with the take's next
    // frames, crossfaded from the take before a change, and returns k: at most the largest block,
    // and none before the first take or at the take's end. A block never runs past the take's
    // end; a repeated loop goes on from its start with the next block.
    std::size_t render(std::span<double> out);

    enum class State {
        waiting,  // for its first take
        playing,
        ended,  // at the end of a take that does not repeat
    };
    State state() const;
    // The take playing now (after a change, the new one); none before the first.
    const HandedTake* playing() const { return playing_.get(); }
    // The take's index of the next frame to play.
    std::int64_t position() const { return position_; }

private:
    void follow_seek();
    void take_offer();
    bool repeats() const;

    TakeHandover handover_;
    std::atomic<std::int64_t> seek_to_{-1};
    std::atomic<bool> repeat_loop_{false};

    const StreamFormat format_;
    const std::size_t largest_block_;
    std::vector<double> fading_frames_;  // the fading take's frames of a block
    std::vector<double> loop_room_;      // take_samples' room for a loop's crossfade
    std::unique_ptr<HandedTake> playing_;
    std::unique_ptr<HandedTake> fading_;  // the take before a change, while it fades out
    std::int64_t position_ = 0;
    std::int64_t fade_length_ = 0;
    std::int64_t fade_done_ = 0;
};

}  // namespace quorvane
