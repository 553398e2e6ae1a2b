#include "take_player.h"

#include "live/crossfade.h"

#include <algorithm>

namespace quorvane::lv2 {

TakePlayer::TakePlayer(std::int64_t rate)
    : mono_(StreamFormat{rate, 1}, block_frames),
      stereo_(StreamFormat{rate, 2}, block_frames),
      fade_frames_(crossfade_frames(rate)) {}

TakePlayer::Side TakePlayer::side(int channels) {
    return channels == 2 ? Side{stereo_, stereo_offered_} : Side{mono_, mono_offered_};
}

void TakePlayer::offer(std::shared_ptr<const PreparedTake> take, Take value) {
    const int channels = take->channels();
    Side s = side(channels);
    s.offered.store(s.live.offer(std::move(take), std::move(value)), std::memory_order_release);
    newest_channels_.store(channels, std::memory_order_release);
}

void TakePlayer::release() {
    mono_.release();
    stereo_.release();
}

bool TakePlayer::offer_waits(Side s) {
    const HandedTake* playing = s.live.playing();
    return !playing || playing->serial != s.offered.load(std::memory_order_acquire);
}

void TakePlayer::take_over_at_once(Side s, std::int64_t frame) {
    frame = std::max<std::int64_t>(frame, 0);
    if (!offer_waits(s)) return;
    // The live take takes an offer as it plays a block, crossfading from a take it had (once a
    // crossfade under way has ended: the first seek ends it); the second seek ends the new one.
    // The frame it plays here is never heard.
    s.live.seek(frame);
    s.live.render(std::span<double>(frames_.data(),
                                    static_cast<std::size_t>(s.live.format().channels)));
    s.live.seek(frame);
}

void TakePlayer::frames_of(Side s, std::int64_t frame, std::size_t n, bool repeat, double* left,
                           double* right) {
    LiveTake& live = s.live;
    const auto channels = static_cast<std::size_t>(live.format().channels);
    std::fill(left, left + n, 0.0);
    std::fill(right, right + n, 0.0);
    if (frame + static_cast<std::int64_t>(n) <= 0) return;
    std::size_t done = 0;
    if (frame < 0) done = static_cast<std::size_t>(-frame);  // silence before the take
    int takeovers = 0;
    while (done < n) {
        const std::int64_t f = frame + static_cast<std::int64_t>(done);
        // Where the live take must be: the host's frame, within a repeated loop its place there.
        std::int64_t want = f;
        if (const HandedTake* playing = live.playing()) {
            const std::int64_t total = playing->take->total_samples();
            const bool repeats = repeat && playing->take->ends().loop_seconds > 0;
            if (f >= total && !repeats) {
                // Past the end: silence, unless a changed take waits that goes on further.
                if (!offer_waits(s) || takeovers++ > 1) return;
                take_over_at_once(s, f);
                continue;
            }
            if (f >= total) want = f % total;
            const std::int64_t at = live.position();
            // At the end, a repeated loop goes on from its start with the next block.
            if (at != want && !(repeats && at == total && want == 0)) live.seek(want);
        } else {
            live.seek(want);  // the first take starts there
        }
        live.set_repeat_loop(repeat);
        const std::span<double> out(frames_.data(), (n - done) * channels);
        const std::size_t k = live.render(out);
        if (k == 0) return;
        for (std::size_t i = 0; i < k; ++i) {
            left[done + i] = out[i * channels];
            right[done + i] = out[i * channels + channels - 1];
        }
        done += k;
    }
}

void TakePlayer::play(float* left, float* right, std::size_t frames, Transport& transport,
                      bool repeat) {
    const int newest = newest_channels_.load(std::memory_order_acquire);
    if (newest != 0 && newest != current_channels_) {
        // A change between mono and stereo: the other side's live take takes over.
        if (current_channels_ != 0 && transport.rolling) {
            fading_channels_ = current_channels_;
            fade_done_ = 0;
        }
        current_channels_ = newest;
        take_over_at_once(side(newest), transport.frame);
    }
    if (!transport.rolling || current_channels_ == 0) {
        if (current_channels_ != 0) {
            // Nothing is heard while stopped: a crossfade ends, a waiting take takes over.
            fading_channels_ = 0;
            take_over_at_once(side(current_channels_), transport.frame);
            side(current_channels_).live.seek(std::max<std::int64_t>(transport.frame, 0));
        }
        if (transport.rolling) transport.frame += static_cast<std::int64_t>(frames);
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min(block_frames, frames - at);
        frames_of(side(current_channels_), transport.frame, n, repeat, left_.data(),
                  right_.data());
        if (fading_channels_ != 0) {
            frames_of(side(fading_channels_), transport.frame, n, repeat, old_left_.data(),
                      old_right_.data());
            const auto k = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(n), fade_frames_ - fade_done_));
            for (std::size_t i = 0; i < k; ++i) {
                mixed_[2 * i] = left_[i];
                mixed_[2 * i + 1] = right_[i];
                old_mixed_[2 * i] = old_left_[i];
                old_mixed_[2 * i + 1] = old_right_[i];
            }
            crossfade(std::span(mixed_).first(2 * k), std::span(old_mixed_).first(2 * k),
                      fade_done_, fade_frames_, 2);
            for (std::size_t i = 0; i < k; ++i) {
                left_[i] = mixed_[2 * i];
                right_[i] = mixed_[2 * i + 1];
            }
            fade_done_ += static_cast<std::int64_t>(n);
            if (fade_done_ >= fade_frames_) fading_channels_ = 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            left[at + i] = static_cast<float>(left_[i]);
            right[at + i] = static_cast<float>(right_[i]);
        }
        at += n;
        transport.frame += static_cast<std::int64_t>(n);
    }
}

}  // namespace quorvane::lv2
