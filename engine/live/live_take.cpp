/*
 * Plays a prepared take block by block and moves to a newly offered one through a crossfade. Other
 * threads reach the playing one through atomics and the handover. Each render first applies a
 * waiting seek, then takes an offer if no fade is running, then fills the block and mixes in the
 * outgoing take. Both takes are read at the same position_, which moves on last.
 */
#include "live_take.h"

#include "crossfade.h"
#include "base/error.h"

#include <algorithm>

namespace quorvane {
namespace {

// The take's frames [first, first + out.size() / channels), silence past its end.
void frames_or_silence(const PreparedTake& take, std::int64_t first, std::span<double> out,
                       std::span<double> loop_room) {
    const auto channels = static_cast<std::size_t>(take.channels());
    // For a take of 1000 frames, 256 asked for from frame 900 give 100 inside and 156 of silence;
    // from frame 1200 the negative difference becomes 0.
    const auto inside = static_cast<std::size_t>(std::clamp<std::int64_t>(
        take.total_samples() - first, 0, static_cast<std::int64_t>(out.size() / channels)));
    if (inside > 0) take_samples(take, first, out.first(inside * channels), loop_room);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside * channels), out.end(), 0.0);
}

}  // namespace

StreamFormat stream_format(const PreparedTake& take) {
    return StreamFormat{take.sample_rate(), take.channels()};
}

LiveTake::LiveTake(StreamFormat format, std::size_t largest_block)
    : format_(format),
      largest_block_(largest_block),
      fading_frames_(largest_block * static_cast<std::size_t>(format.channels)),
      loop_room_(largest_block * static_cast<std::size_t>(format.channels)) {}

std::uint64_t LiveTake::offer(std::shared_ptr<const PreparedTake> take, Take value) {
    if (!fits(*take))
        throw Error("a take of another sample rate or channel count needs a stream of its own");
    return handover_.offer(std::move(take), std::move(value));
}

void LiveTake::seek(std::int64_t frame) {
    // Negative frames become 0 because -1 in seek_to_ means that no seek is waiting. A newer seek
    // replaces one not yet followed.
    seek_to_.store(std::max<std::int64_t>(frame, 0), std::memory_order_release);
}

LiveTake::State LiveTake::state() const {
    if (!playing_) return State::waiting;
    if (position_ >= playing_->take->total_samples() && !repeats()) return State::ended;
    return State::playing;
}

bool LiveTake::repeats() const {
    // Needs playing_ to be set, so state and render test it before they call this.
    return repeat_loop_.load(std::memory_order_relaxed) && playing_->take->ends().loop_seconds > 0;
}

void LiveTake::follow_seek() {
    // Putting -1 back in the same step takes each request once; a seek stored after this waits for
    // the next block.
    const std::int64_t to = seek_to_.exchange(-1, std::memory_order_acquire);
    if (to < 0) return;
    // With no take yet there is no length to hold the position to; take_offer does that when the
    // first arrives.
    position_ = playing_ ? std::min(to, playing_->take->total_samples()) : to;
    handover_.give_back(std::move(fading_));
}

void LiveTake::take_offer() {
    std::unique_ptr<HandedTake> next = handover_.take();
    if (!next) return;
    const std::int64_t total = next->take->total_samples();
    if (!playing_) {
        position_ = std::min(position_, total);
        playing_ = std::move(next);
        return;
    }
    // The same index is the same moment of the take.
    fading_ = std::move(playing_);
    playing_ = std::move(next);
    fade_length_ = crossfade_frames(playing_->take->sample_rate());
    fade_done_ = 0;
    if (position_ >= total) {
        // The changed take is already over at this moment: it ends.
        position_ = total;
        // Emptying fading_ here also lets the next render take a newer offer, since render asks
        // for one only while nothing fades.
        handover_.give_back(std::move(fading_));
    }
}

std::size_t LiveTake::render(std::span<double> out) {
    follow_seek();
    if (!fading_) take_offer();  // a change waits for a crossfade under way
    if (!playing_) return 0;
    const PreparedTake& take = *playing_->take;
    const std::int64_t total = take.total_samples();
    // A repeated loop's last frame runs into its first.
    if (position_ >= total && repeats()) position_ = 0;
    const auto channels = static_cast<std::size_t>(format_.channels);
    // The least of the frames left, the room in out and the largest block, so the buffers made in
    // the constructor are long enough.
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(
        total - position_, 0,
        static_cast<std::int64_t>(std::min(out.size() / channels, largest_block_))));
    if (n == 0) return 0;

    const std::span<double> block = out.first(n * channels);
    const std::span<double> loop_room = std::span(loop_room_).first(block.size());
    take_samples(take, position_, block, loop_room);
    if (fading_) {
        // Only the steps left are mixed: with 400 of 441 done and n = 128, k is 41 and the other
        // 87 frames are the new take's alone. fade_done_ then reaches 528, past the length, which
        // ends the fade.
        const auto k = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(n), fade_length_ - fade_done_));
        const std::span<double> old = std::span(fading_frames_).first(k * channels);
        frames_or_silence(*fading_->take, position_, old, loop_room);
        crossfade(block, old, fade_done_, fade_length_, channels);
        fade_done_ += static_cast<std::int64_t>(n);
        if (fade_done_ >= fade_length_) handover_.give_back(std::move(fading_));
    }
    position_ += static_cast<std::int64_t>(n);
    return n;
}

}  // namespace quorvane
