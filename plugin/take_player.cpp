#include "take_player.h"

#include "render/end_shaping.h"

#include <algorithm>
#include <cmath>

namespace quorvane::lv2 {

double crossfade_gain(std::int64_t j, std::int64_t length) {
    return raised_cosine((static_cast<double>(j) + 0.5) / static_cast<double>(length));
}

TakePlayer::TakePlayer(std::int64_t rate)
    : fade_frames_(std::max<std::int64_t>(
          1, std::llround(crossfade_seconds * static_cast<double>(rate)))) {}

void TakePlayer::retire(TakeBox* box) {
    if (!box) return;
    // The list is handed on after every cycle, which retires a few takes at most.
    if (retired_count_ == max_retired) return;
    retired_[retired_count_++] = box;
}

namespace {

bool same_take(const TakeBox* a, const TakeBox* b) {
    return a && b && &a->take.parts() == &b->take.parts();
}

}  // namespace

void TakePlayer::offer(TakeBox* box, bool rolling) {
    if (same_take(box, pending_ ? pending_ : current_)) {
        retire(box);
    } else if (!current_) {
        current_ = box;
    } else if (fading_from_) {
        retire(pending_);
        pending_ = box;
    } else if (rolling) {
        fading_from_ = current_;
        current_ = box;
        fade_done_ = 0;
    } else {
        retire(current_);
        current_ = box;
    }
}

void TakePlayer::settle_when_stopped() {
    // Nothing is heard while stopped: a crossfade under way ends, a waiting take takes over.
    if (fading_from_) {
        retire(fading_from_);
        fading_from_ = nullptr;
    }
    if (pending_) {
        retire(current_);
        current_ = pending_;
        pending_ = nullptr;
    }
}

void TakePlayer::frames_of(const TakeBox* box, std::int64_t frame, std::size_t n, bool repeat,
                           double* left, double* right) {
    const PreparedTake& take = box->take;
    const std::int64_t total = take.total_samples();
    const bool looping = repeat && take.ends().loop_seconds > 0;
    const auto channels = static_cast<std::size_t>(take.channels());
    std::size_t done = 0;
    while (done < n) {
        std::int64_t f = frame + static_cast<std::int64_t>(done);
        if (looping && f >= total) f %= total;
        std::size_t k = n - done;
        if (f < 0) {
            k = static_cast<std::size_t>(std::min<std::int64_t>(-f, static_cast<std::int64_t>(k)));
        } else if (f < total) {
            k = static_cast<std::size_t>(std::min<std::int64_t>(total - f,
                                                                static_cast<std::int64_t>(k)));
            const std::span<double> out(interleaved_.data(), k * channels);
            take_samples(take, f, out, std::span<double>(tail_.data(), k * channels));
            for (std::size_t i = 0; i < k; ++i) {
                left[done + i] = out[i * channels];
                right[done + i] = out[i * channels + channels - 1];
            }
            done += k;
            continue;
        }
        std::fill(left + done, left + done + k, 0.0);
        std::fill(right + done, right + done + k, 0.0);
        done += k;
    }
}

void TakePlayer::play(float* left, float* right, std::size_t frames, Transport& transport,
                      bool repeat) {
    if (!transport.rolling || !current_) {
        if (!transport.rolling) settle_when_stopped();
        else transport.frame += static_cast<std::int64_t>(frames);
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    for (std::size_t at = 0; at < frames;) {
        std::size_t n = std::min(chunk_frames, frames - at);
        if (fading_from_)
            n = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(n), fade_frames_ - fade_done_));
        frames_of(current_, transport.frame, n, repeat, left_.data(), right_.data());
        if (fading_from_) {
            frames_of(fading_from_, transport.frame, n, repeat, old_left_.data(),
                      old_right_.data());
            for (std::size_t i = 0; i < n; ++i) {
                const double g = crossfade_gain(fade_done_ + static_cast<std::int64_t>(i),
                                                fade_frames_);
                left_[i] = old_left_[i] * (1.0 - g) + left_[i] * g;
                right_[i] = old_right_[i] * (1.0 - g) + right_[i] * g;
            }
            fade_done_ += static_cast<std::int64_t>(n);
            if (fade_done_ >= fade_frames_) {
                retire(fading_from_);
                fading_from_ = nullptr;
                if (pending_) {
                    fading_from_ = current_;
                    current_ = pending_;
                    pending_ = nullptr;
                    fade_done_ = 0;
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            left[at + i] = static_cast<float>(left_[i]);
            right[at + i] = static_cast<float>(right_[i]);
        }
        at += n;
        transport.frame += static_cast<std::int64_t>(n);
    }
}

void TakePlayer::release_all() {
    for (TakeBox* box : {current_, fading_from_, pending_}) delete box;
    current_ = fading_from_ = pending_ = nullptr;
    for (std::size_t i = 0; i < retired_count_; ++i) delete retired_[i];
    retired_count_ = 0;
}

}  // namespace quorvane::lv2
