// What the preparer's thread does with a prepared take: a stream's first take starts it, a change
// goes to the live take of the stream that plays, a take of another stream format waits for a
// stream of its own; and the takes the live take let go of are freed here, off the playing thread.
#include "audition_feeder.h"

#include <cmath>

namespace quorvane::audition {

void AuditionFeeder::prepared(TakePreparer::Prepared prepared) {
    if (prepared.take) {
        // A piece changed while it plays: its take where the playing one is, made here rather
        // than by the flow when it crosses over, which would keep the speakers waiting.
        std::shared_ptr<const PreparedTake> now;
        {
            std::lock_guard lock(mutex_);
            if (prepared.tag == session_ && status_.phase == Phase::playing) now = status_.take;
        }
        if (now) {
            try {
                prepare_where_playing(*prepared.take, *now);
            } catch (const std::exception&) {
                // The flow meets the same failure when it reaches that take, and reports it.
            }
        }
    }
    std::unique_lock lock(mutex_);
    if (prepared.tag != session_) return;
    if (!prepared.take) {
        // A start that fails ends the audition; a change that fails leaves the take playing.
        if (status_.phase == Phase::preparing) status_.phase = Phase::failed;
        status_.error = std::move(prepared.error);
        ++status_.error_serial;
        news();
        return;
    }
    switch (status_.phase) {
    case Phase::preparing: {
        const double rate = static_cast<double>(prepared.take->sample_rate());
        start_stream(prepared.take, std::move(prepared.value),
                     static_cast<std::int64_t>(std::floor(start_seconds_ * rate)));
        lock.unlock();
        wake_flow_.notify_all();
        return;
    }
    case Phase::format_change:
        // The newest take goes into the new stream.
        next_format_take_ = std::move(prepared.take);
        next_format_value_ = std::move(prepared.value);
        return;
    case Phase::playing:
        if (!live_) return;
        if (!live_->fits(*prepared.take)) {
            // Another rate or channel count: a new stream, from where this one is read to.
            next_format_take_ = std::move(prepared.take);
            next_format_value_ = std::move(prepared.value);
            status_.phase = Phase::format_change;
            news();
            return;
        }
        // Taken over by the flow at its next block, or once a crossfade under way has ended.
        live_->offer(std::move(prepared.take), std::move(prepared.value));
        live_->release();
        return;
    default:
        return;
    }
}

void AuditionFeeder::tidy() {
    std::unique_lock lock(mutex_);
    const std::vector<std::shared_ptr<LiveTake>> finished = std::move(finished_);
    finished_.clear();
    const std::shared_ptr<LiveTake> live = live_;
    lock.unlock();
    if (live) live->release();
}

}  // namespace quorvane::audition
