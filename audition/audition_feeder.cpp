/*
 * Turns play and change requests into a stream of float samples, with one thread preparing takes
 * and another writing blocks into the stream's ring. The preparer picks up the latest request,
 * works unlocked and leaves the result in staged_; the feeder adopts it in next_job(), then starts
 * a stream, begins a crossfade or waits for a new rate. A block goes through next_job() under
 * mutex_, make_block() without it and commit_block() under it again. Since play() or stop() may
 * come in between, session_ marks outdated takes and epoch_ outdated blocks.
 */
#include "audition_feeder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <numbers>

namespace quorvane::audition {
namespace {

// Enough for start_ahead_seconds and a block at 96000 samples per second.
constexpr std::size_t ring_capacity = 32768;
constexpr std::size_t block_samples = 2048;

// Rounds up to whole samples and stays one block short of the ring's capacity. At 22050 a quarter
// of a second is 5512.5, so 5513; at 192000 it would be 48000 and is held to 32768 - 2048 = 30720.
std::int64_t ring_samples(double seconds, std::int64_t rate) {
    return std::min<std::int64_t>(
        static_cast<std::int64_t>(ring_capacity - block_samples),
        static_cast<std::int64_t>(std::ceil(seconds * static_cast<double>(rate))));
}

// The take's samples [first, first + out.size()), silence past its end.
void samples_or_silence(const PreparedDrone& take, std::int64_t first, std::span<double> out) {
    const std::int64_t total = take.plan().total_samples;
    // The difference goes negative once first lies past the take's end, hence the clamp. With
    // total 1000, first 990 and 40 samples asked for, inside is 10 and 30 zeros follow.
    const auto inside = static_cast<std::size_t>(
        std::clamp<std::int64_t>(total - first, 0, static_cast<std::int64_t>(out.size())));
    if (inside > 0) drone_samples(take, first, out.first(inside));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), 0.0);
}

// The incoming take's share at step j of a crossfade of `length` steps: sin^2 rising from near 0
// to near 1, so that the two shares always add up to one.
double fade_in_gain(std::int64_t j, std::int64_t length) {
    // The half step centres the curve, so no step is spent on a share of exactly 0 or 1: with
    // length 4 the shares run from about 0.04 to 0.96, and with length 1 the single step is an
    // even mix.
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
        end_stream();
    }
    wake_preparer_.notify_all();
    wake_feeder();
    preparer_.join();
    feeder_.join();
}

void AuditionFeeder::play(ParamSet params, std::uint64_t seed, double from_seconds) {
    {
        std::lock_guard lock(mutex_);
        // A new session makes prepare_loop() drop a take still in the works, and a new epoch makes
        // commit_block() drop a block that is being made right now.
        ++session_;
        ++epoch_;
        request_ = Request{std::move(params), seed, session_};
        prepare_cancel_ = true;  // whatever was being prepared is of no use now
        staged_.reset();
        status_.take.reset();
        end_stream();
        fading_from_.reset();
        next_rate_take_.reset();
        // NaN, infinities and negative times mean the start; a time past the end is clamped in
        // start_stream(), once the take's length is known.
        start_seconds_ = std::isfinite(from_seconds) ? std::max(0.0, from_seconds) : 0.0;
        status_.phase = Phase::preparing;
        status_.error.clear();
    }
    wake_preparer_.notify_all();
}

void AuditionFeeder::change(ParamSet params, std::uint64_t seed) {
    {
        std::lock_guard lock(mutex_);
        if (status_.phase == Phase::idle || status_.phase == Phase::failed) return;
        // A take being prepared goes on: under a dragged knob a fresh start for every step would
        // never finish. Only the latest request waits behind it.
        request_ = Request{std::move(params), seed, session_};
    }
    wake_preparer_.notify_all();
}

void AuditionFeeder::stop() {
    {
        std::lock_guard lock(mutex_);
        ++session_;
        ++epoch_;
        request_.reset();
        prepare_cancel_ = true;
        staged_.reset();
        status_.take.reset();
        end_stream();
        fading_from_.reset();
        next_rate_take_.reset();
        status_.phase = Phase::idle;
    }
    wake_feeder();
}

void AuditionFeeder::resume_at_new_rate() {
    {
        std::lock_guard lock(mutex_);
        if (status_.phase != Phase::rate_change || !next_rate_take_ || !status_.take ||
            !status_.stream)
            return;
        // Time carries over between rates, an index does not: index 88200 at 44100 is 2 s, which
        // is index 96000 at 48000.
        const double seconds = static_cast<double>(status_.stream->read_index()) /
                               static_cast<double>(status_.stream->rate);
        const auto take = std::move(next_rate_take_);
        start_stream(take, std::move(next_rate_params_),
                     std::llround(seconds * static_cast<double>(take->plan().sr)));
    }
    wake_feeder();
}

AuditionFeeder::Status AuditionFeeder::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void AuditionFeeder::prepare_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_preparer_.wait(lock, [this] { return quit_ || request_; });
        if (quit_) return;
        Request request = std::move(*request_);
        request_.reset();
        // Cleared under the same lock that takes the request, so a cancel set earlier can't hit
        // this one and a later play() or stop() still can.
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
        // The result belongs to an older session; a request that came meanwhile is found by the
        // wait's condition at the top, even though its notification came while nobody waited.
        if (request.session != session_ || quit_) continue;
        if (take) {
            staged_ = std::move(take);
            staged_params_ = std::move(request.params);
            wake_feeder();
        } else if (!error.empty()) {
            // A start that fails ends the audition; a change that fails leaves the take playing.
            if (status_.phase == Phase::preparing) status_.phase = Phase::failed;
            status_.error = error;
            ++status_.error_serial;
            news();
        }
    }
}

void AuditionFeeder::end_stream() {
    // Its reader learns that nothing more comes, and stops waiting.
    if (!status_.stream) return;
    status_.stream->all_written = true;
    status_.stream->written.ring();
    status_.stream.reset();
}

void AuditionFeeder::start_stream(std::shared_ptr<const PreparedDrone> take, ParamSet params,
                                  std::int64_t from) {
    const std::int64_t total = take->plan().total_samples;
    end_stream();
    ++epoch_;
    position_ = std::clamp<std::int64_t>(from, 0, total);
    status_.stream = std::make_shared<AuditionStream>(++streams_, take->plan().sr, position_,
                                                      ring_capacity, feeder_bell_);
    // At the very end next_job() makes no block, so commit_block() would never set this flag and
    // the reader would go on waiting.
    status_.stream->all_written = position_ >= total;
    fading_from_.reset();
    status_.take = std::move(take);
    status_.take_params = std::move(params);
    status_.sample_rate = status_.take->plan().sr;
    ++status_.take_serial;
    status_.phase = Phase::playing;
    // This runs with mutex_ held, so on_news must not call back into the feeder; the player just
    // queues an event.
    news();
}

// Called by the feeding thread with mutex_ held and staged_ filled. No block is being made at that
// moment, so the take can be swapped here between two blocks.
void AuditionFeeder::take_staged() {
    std::shared_ptr<const PreparedDrone> next = std::move(staged_);
    staged_.reset();
    if (status_.phase == Phase::preparing) {
        const double rate = static_cast<double>(next->plan().sr);
        start_stream(next, std::move(staged_params_),
                     static_cast<std::int64_t>(std::floor(start_seconds_ * rate)));
        return;
    }
    if (status_.phase == Phase::rate_change) {
        next_rate_take_ = std::move(next);  // the newest take goes into the new stream
        next_rate_params_ = std::move(staged_params_);
        return;
    }
    if (status_.phase != Phase::playing) return;
    if (next->plan().sr != status_.take->plan().sr) {
        next_rate_take_ = std::move(next);
        next_rate_params_ = std::move(staged_params_);
        // Leaving the playing phase makes next_job() return nothing, so the old stream gets no
        // more samples until resume_at_new_rate() replaces it.
        status_.phase = Phase::rate_change;
        news();
        return;
    }
    // Same rate: the same index is the same moment of the take.
    ++epoch_;
    fading_from_ = status_.take;
    // At 44100 this is 441 steps; at least one is needed, since fade_in_gain() divides by the
    // length.
    fade_length_ = std::max<std::int64_t>(
        1, std::llround(crossfade_seconds * static_cast<double>(next->plan().sr)));
    fade_done_ = 0;
    status_.take = std::move(next);
    status_.take_params = std::move(staged_params_);
    ++status_.take_serial;
    const std::int64_t total = status_.take->plan().total_samples;
    if (position_ >= total) {
        // The changed take is already over at this moment.
        position_ = total;
        fading_from_.reset();
        status_.stream->all_written = true;
        status_.stream->written.ring();
    }
    news();
}

std::optional<AuditionFeeder::Job> AuditionFeeder::next_job() {
    // A take staged during a crossfade waits until the fade is finished, so a block mixes two
    // takes at most.
    if (staged_ && !fading_from_) take_staged();
    const std::shared_ptr<AuditionStream>& stream = status_.stream;
    if (status_.phase != Phase::playing || !stream ||
        position_ >= status_.take->plan().total_samples)
        return std::nullopt;
    const SpscRing<float>& ring = stream->ring;
    const std::int64_t start = start_ahead_samples(stream->rate);
    const bool starting = ring.total_read() < static_cast<std::uint64_t>(start);
    // Signed on purpose: at 44100 the start target is 11025 samples and the later one about 1323,
    // so with 11000 still in the ring the later result is well below zero, and the feeder rests
    // until the reader has used up the surplus.
    const auto wanted = (starting ? start : ahead_samples(stream->rate)) -
                        static_cast<std::int64_t>(ring.available());
    const std::int64_t n = std::min<std::int64_t>(
        {wanted, static_cast<std::int64_t>(block_samples),
         status_.take->plan().total_samples - position_,
         static_cast<std::int64_t>(ring.free_space())});
    if (n <= 0) return std::nullopt;
    // The job holds its own shared pointers, so stream and takes outlive a stop() while the block
    // is made without the lock.
    return Job{stream,      status_.take, fading_from_, position_, fade_done_,
               fade_length_, static_cast<std::size_t>(n), epoch_};
}

void AuditionFeeder::make_block(const Job& job) {
    const std::span<double> out(block_.data(), job.n);
    drone_samples(*job.take, job.position, out);
    if (job.fading_from) {
        // Covers just the rest of the fade: with length 441, 400 steps done and a block of 1000,
        // 41 samples are mixed and the other 959 are the new take alone.
        const auto k = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(job.n), job.fade_length - job.fade_done));
        samples_or_silence(*job.fading_from, job.position, std::span(old_block_.data(), k));
        for (std::size_t i = 0; i < k; ++i) {
            const double g =
                fade_in_gain(job.fade_done + static_cast<std::int64_t>(i), job.fade_length);
            out[i] = old_block_[i] * (1.0 - g) + out[i] * g;
        }
    }
    // The samples the file would hold as 32-bit floats.
    for (std::size_t i = 0; i < job.n; ++i) floats_[i] = static_cast<float>(out[i]);
}

void AuditionFeeder::commit_block(const Job& job) {
    if (job.epoch != epoch_) return;  // made for a take or stream that is gone
    AuditionStream& stream = *job.stream;
    // It fits, because next_job() limited n to the free space and since then the reader could only
    // have made more.
    stream.ring.write(std::span<const float>(floats_.data(), job.n));
    position_ += static_cast<std::int64_t>(job.n);
    if (fading_from_) {
        fade_done_ += static_cast<std::int64_t>(job.n);
        if (fade_done_ >= fade_length_) fading_from_.reset();
    }
    if (position_ >= status_.take->plan().total_samples) {
        // Set after the samples are in the ring, so that drained() can't report the end while the
        // last block is missing.
        stream.all_written = true;
        news();
    }
    stream.written.ring();
}

void AuditionFeeder::feed_loop() {
    while (true) {
        const std::uint32_t seen = feeder_bell_->seen();
        std::optional<Job> job;
        {
            std::lock_guard lock(mutex_);
            if (quit_) return;
            job = next_job();
        }
        if (!job) {
            feeder_bell_->wait(seen);  // a command, a prepared take or room in the ring
            continue;
        }
        make_block(*job);
        std::lock_guard lock(mutex_);
        commit_block(*job);
    }
}

}  // namespace quorvane::audition
