/*
 * Turns play, change, stop and resume calls into state under one mutex, which the preparer's
 * thread and the flow thread act on. A play ends the old stream and requests its take; the new
 * stream starts when that take comes back with a session number that still matches. The stream is
 * then published in status_, and a notify on wake_flow_ lets the flow thread take it on.
 */
#include "audition_feeder.h"

#include "feeder_sizes.h"

#include <algorithm>
#include <cmath>

namespace quorvane::audition {
namespace {

std::int64_t ring_frames(double seconds, std::int64_t rate) {
    // The cap leaves room for one largest block above the target: 0.25 s at 48000 gives 12000
    // frames, but at 192000 the 48000 wanted become 32768 - 2048 = 30720.
    return std::min<std::int64_t>(
        static_cast<std::int64_t>(ring_capacity - largest_block),
        static_cast<std::int64_t>(std::ceil(seconds * static_cast<double>(rate))));
}

}  // namespace

std::int64_t start_ahead_frames(std::int64_t rate) {
    return ring_frames(start_ahead_seconds, rate);
}

std::int64_t ahead_frames(std::int64_t rate) { return ring_frames(ahead_seconds, rate); }

AuditionFeeder::AuditionFeeder(std::function<void()> on_news)
    : on_news_(std::move(on_news)),
      preparer_([this](TakePreparer::Prepared p) { prepared(std::move(p)); }, [this] { tidy(); }),
      flow_([this](std::stop_token quit) { flow_loop(quit); }) {}

AuditionFeeder::~AuditionFeeder() {
    {
        std::lock_guard lock(mutex_);
        ++session_;  // a take still being prepared is dropped
        preparer_.cancel();
        end_stream();
    }
    // Done outside the lock: the flow thread needs mutex_ to leave run_stream(), so joining while
    // holding it would deadlock.
    flow_.request_stop();
    flow_.join();
}

void AuditionFeeder::play(Take take, double from_seconds, std::shared_ptr<TakeSink> recorder) {
    std::lock_guard lock(mutex_);
    ++session_;
    // Whatever was being prepared is of no use now.
    preparer_.request(std::move(take), session_, true);
    status_.take.reset();
    end_stream();
    next_format_take_.reset();
    recorder_ = std::move(recorder);
    // A negative, infinite or NaN position becomes 0.
    start_seconds_ = std::isfinite(from_seconds) ? std::max(0.0, from_seconds) : 0.0;
    status_.phase = Phase::preparing;
    status_.error.clear();
}

void AuditionFeeder::change(Take take) {
    std::lock_guard lock(mutex_);
    if (status_.phase == Phase::idle || status_.phase == Phase::failed || recorder_) return;
    // Carries the current session number, so a later play or stop makes its result stale.
    preparer_.request(std::move(take), session_, false);
}

void AuditionFeeder::stop() {
    std::lock_guard lock(mutex_);
    ++session_;
    preparer_.cancel();
    status_.take.reset();
    end_stream();
    next_format_take_.reset();
    recorder_.reset();
    status_.phase = Phase::idle;
}

void AuditionFeeder::set_repeat_loop(bool repeat) {
    std::lock_guard lock(mutex_);
    repeat_loop_ = repeat;
    // A recording is the take from its start to its end, once.
    if (live_ && !recorder_) live_->set_repeat_loop(repeat);
}

void AuditionFeeder::resume_in_new_format() {
    {
        std::lock_guard lock(mutex_);
        if (status_.phase != Phase::format_change || !next_format_take_ || !status_.take ||
            !status_.stream)
            return;
        // A repeating stream counts on past the take's end: the moment is within the take.
        const std::int64_t read = status_.stream->read_index() % status_.take->total_samples();
        // Goes through seconds because the rates may differ: frame 96000 at 48000 is 2 s, which is
        // frame 88200 at 44100.
        const double seconds =
            static_cast<double>(read) / static_cast<double>(status_.stream->rate);
        const auto take = std::move(next_format_take_);
        start_stream(take, std::move(next_format_value_),
                     std::llround(seconds * static_cast<double>(take->sample_rate())));
    }
    wake_flow_.notify_all();
}

AuditionFeeder::Status AuditionFeeder::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void AuditionFeeder::fail(std::string error) {
    status_.phase = Phase::failed;
    status_.error = std::move(error);
    ++status_.error_serial;
    // The callback runs with mutex_ held, so calling status() from inside it would deadlock.
    news();
}

void AuditionFeeder::end_stream() {
    // Its flow stops, and its reader learns that nothing more comes.
    stream_stop_.request_stop();
    // Drops only the feeder's share; a flow still running holds its own and passes it to finished_
    // when it ends.
    live_.reset();
    if (!status_.stream) return;
    status_.stream->ring.close();
    status_.stream.reset();
}

void AuditionFeeder::start_stream(std::shared_ptr<const PreparedTake> take, Take value,
                                  std::int64_t from) {
    const std::int64_t total = take->total_samples();
    end_stream();
    // A stop request cannot be withdrawn, so each stream needs a fresh source, made after
    // end_stream() has stopped the old flow.
    stream_stop_ = std::stop_source();
    const std::int64_t first = std::clamp<std::int64_t>(from, 0, total);
    // A recording takes the whole take, from its first sample.
    flow_from_ = recorder_ ? 0 : first;
    status_.stream = std::make_shared<AuditionStream>(++streams_, take->sample_rate(),
                                                      take->channels(), first, ring_capacity);
    live_ = std::make_shared<LiveTake>(stream_format(*take), largest_block);
    live_->set_repeat_loop(repeat_loop_ && !recorder_);
    live_->seek(flow_from_);
    // The flow thread starts with this serial as already seen, so only a later take counts as a
    // takeover.
    live_serial_ = live_->offer(take, value);
    status_.take = std::move(take);
    status_.take_value = std::move(value);
    status_.sample_rate = status_.take->sample_rate();
    ++status_.take_serial;
    status_.phase = Phase::playing;
    news();
}

}  // namespace quorvane::audition
