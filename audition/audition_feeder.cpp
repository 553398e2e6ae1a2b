#include "audition_feeder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <numbers>

namespace quorvane::audition {
namespace {

// Enough for start_ahead_seconds and a block at 96000 samples per second.
constexpr std::size_t ring_capacity = 32768;
constexpr std::size_t block_samples = 2048;
constexpr auto feed_interval = std::chrono::milliseconds(3);

std::int64_t ring_samples(double seconds, std::int64_t rate) {
    return std::min<std::int64_t>(
        static_cast<std::int64_t>(ring_capacity - block_samples),
        static_cast<std::int64_t>(std::ceil(seconds * static_cast<double>(rate))));
}

// The take's samples [first, first + out.size()), silence past its end.
void samples_or_silence(const PreparedDrone& take, std::int64_t first, std::span<double> out) {
    const std::int64_t total = take.plan().total_samples;
    const auto inside = static_cast<std::size_t>(
        std::clamp<std::int64_t>(total - first, 0, static_cast<std::int64_t>(out.size())));
    if (inside > 0) drone_samples(take, first, out.first(inside));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), 0.0);
}

// The incoming take's share at step j of a crossfade of `length` steps: sin^2 rising from near 0
// to near 1, so that the two shares always add up to one.
double fade_in_gain(std::int64_t j, std::int64_t length) {
    const double s =
        std::sin((std::numbers::pi / 2) * (static_cast<double>(j) + 0.5) / static_cast<double>(length));
    return s * s;
}

}  // namespace

std::int64_t start_ahead_samples(std::int64_t rate) {
    return ring_samples(start_ahead_seconds, rate);
}

std::int64_t ahead_samples(std::int64_t rate) {
    return ring_samples(ahead_seconds, rate);
}

AuditionFeeder::AuditionFeeder(std::function<void()> on_news)
    : on_news_(std::move(on_news)),
      ring_(ring_capacity),
      block_(block_samples),
      old_block_(block_samples),
      floats_(block_samples) {
    preparer_ = std::thread([this] { prepare_loop(); });
    feeder_ = std::thread([this] { feed_loop(); });
}

AuditionFeeder::~AuditionFeeder() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        prepare_cancel_ = true;
    }
    wake_.notify_all();
    preparer_.join();
    feeder_.join();
}

void AuditionFeeder::play(ParamSet params, std::uint64_t seed, double from_seconds) {
    {
        std::lock_guard lock(mutex_);
        ++session_;
        request_ = Request{std::move(params), seed, session_};
        prepare_cancel_ = true;  // whatever was being prepared is of no use now
        staged_.reset();
        status_.take.reset();
        fading_from_.reset();
        next_rate_take_.reset();
        start_seconds_ = std::isfinite(from_seconds) ? std::max(0.0, from_seconds) : 0.0;
        status_.phase = Phase::preparing;
        status_.error.clear();
        all_written_ = false;
    }
    wake_.notify_all();
}

void AuditionFeeder::change(ParamSet params, std::uint64_t seed) {
    {
        std::lock_guard lock(mutex_);
        if (status_.phase == Phase::idle || status_.phase == Phase::failed) return;
        // A take being prepared goes on: under a dragged knob a fresh start for every step would
        // never finish. Only the latest request waits behind it.
        request_ = Request{std::move(params), seed, session_};
    }
    wake_.notify_all();
}

void AuditionFeeder::stop() {
    std::lock_guard lock(mutex_);
    ++session_;
    request_.reset();
    prepare_cancel_ = true;
    staged_.reset();
    status_.take.reset();
    fading_from_.reset();
    next_rate_take_.reset();
    status_.phase = Phase::idle;
}

void AuditionFeeder::resume_at_new_rate() {
    std::lock_guard lock(mutex_);
    if (status_.phase != Phase::rate_change || !next_rate_take_ || !status_.take) return;
    const double seconds = static_cast<double>(read_index()) /
                           static_cast<double>(status_.take->plan().sr);
    const auto take = std::move(next_rate_take_);
    start_stream(take, std::llround(seconds * static_cast<double>(take->plan().sr)));
}

AuditionFeeder::Status AuditionFeeder::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void AuditionFeeder::prepare_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return quit_ || request_; });
        if (quit_) return;
        Request request = std::move(*request_);
        request_.reset();
        prepare_cancel_ = false;
        lock.unlock();

        std::shared_ptr<const PreparedDrone> take;
        std::string error;
        try {
            RenderControl control;
            control.seed = request.seed;
            control.cancel = &prepare_cancel_;
            take = std::make_shared<const PreparedDrone>(prepare_drone(request.params, control));
        } catch (const RenderCancelled&) {
        } catch (const std::bad_alloc&) {
            error = "Not enough memory for this take.";
        } catch (const std::exception& e) {
            error = e.what();
        }

        lock.lock();
        if (request.session != session_ || quit_) continue;
        if (take) {
            staged_ = std::move(take);
        } else if (!error.empty()) {
            // A start that fails ends the audition; a change that fails leaves the take playing.
            if (status_.phase == Phase::preparing) status_.phase = Phase::failed;
            status_.error = error;
            ++status_.error_serial;
            news();
        }
        wake_.notify_all();
    }
}

void AuditionFeeder::start_stream(std::shared_ptr<const PreparedDrone> take, std::int64_t from) {
    // The reader is stopped (a new stream starts only before it, or after it was stopped).
    const std::int64_t total = take->plan().total_samples;
    position_ = std::clamp<std::int64_t>(from, 0, total);
    ring_.reset();
    ring_base_ = position_;
    all_written_ = position_ >= total;
    fading_from_.reset();
    status_.take = std::move(take);
    status_.sample_rate = status_.take->plan().sr;
    ++status_.take_serial;
    ++status_.stream;
    status_.phase = Phase::playing;
    news();
}

void AuditionFeeder::take_staged() {
    std::shared_ptr<const PreparedDrone> next = std::move(staged_);
    staged_.reset();
    if (status_.phase == Phase::preparing) {
        const double rate = static_cast<double>(next->plan().sr);
        start_stream(next, static_cast<std::int64_t>(std::floor(start_seconds_ * rate)));
        return;
    }
    if (status_.phase == Phase::rate_change) {
        next_rate_take_ = std::move(next);  // the newest take goes into the new stream
        return;
    }
    if (status_.phase != Phase::playing) return;
    if (next->plan().sr != status_.take->plan().sr) {
        next_rate_take_ = std::move(next);
        status_.phase = Phase::rate_change;
        news();
        return;
    }
    // Same rate: the same index is the same moment of the take.
    fading_from_ = status_.take;
    fade_length_ = std::max<std::int64_t>(
        1, std::llround(crossfade_seconds * static_cast<double>(next->plan().sr)));
    fade_done_ = 0;
    status_.take = std::move(next);
    ++status_.take_serial;
    const std::int64_t total = status_.take->plan().total_samples;
    if (position_ >= total) {
        // The changed take is already over at this moment.
        position_ = total;
        fading_from_.reset();
        all_written_ = true;
    } else {
        all_written_ = false;
    }
    news();
}

void AuditionFeeder::write_block(std::size_t n) {
    const PreparedDrone& take = *status_.take;
    const std::span<double> out(block_.data(), n);
    drone_samples(take, position_, out);
    if (fading_from_) {
        const auto k = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(n), fade_length_ - fade_done_));
        samples_or_silence(*fading_from_, position_, std::span(old_block_.data(), k));
        for (std::size_t i = 0; i < k; ++i) {
            const double g = fade_in_gain(fade_done_ + static_cast<std::int64_t>(i), fade_length_);
            out[i] = old_block_[i] * (1.0 - g) + out[i] * g;
        }
        fade_done_ += static_cast<std::int64_t>(k);
        if (fade_done_ >= fade_length_) fading_from_.reset();
    }
    // The samples the file would hold as 32-bit floats.
    for (std::size_t i = 0; i < n; ++i) floats_[i] = static_cast<float>(out[i]);
    ring_.write(std::span<const float>(floats_.data(), n));
    position_ += static_cast<std::int64_t>(n);
    if (position_ >= take.plan().total_samples) {
        all_written_ = true;
        news();
    }
}

void AuditionFeeder::feed_loop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (staged_ && !fading_from_) take_staged();
        if (status_.phase != Phase::playing || position_ >= status_.take->plan().total_samples) {
            wake_.wait_for(lock, feed_interval);
            continue;
        }
        const std::int64_t start = start_ahead_samples(status_.sample_rate);
        const bool starting = ring_.total_read() < static_cast<std::uint64_t>(start);
        const auto wanted = (starting ? start : ahead_samples(status_.sample_rate)) -
                            static_cast<std::int64_t>(ring_.available());
        const std::int64_t n = std::min<std::int64_t>(
            {wanted, static_cast<std::int64_t>(block_samples),
             status_.take->plan().total_samples - position_,
             static_cast<std::int64_t>(ring_.free_space())});
        if (n <= 0) {
            wake_.wait_for(lock, feed_interval);
            continue;
        }
        write_block(static_cast<std::size_t>(n));
    }
}

}  // namespace quorvane::audition
