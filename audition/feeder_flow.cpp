// The flow thread: a stream's blocks made by its live take and handed to the speakers (and the
// recorder), in one take flow, taking no lock and freeing nothing for a block.
#include "audition_feeder.h"

#include "base/error.h"
#include "feeder_sizes.h"
#include "flow/take_flow.h"
#include "stream_sink.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace quorvane::audition {
namespace {

// The flow's blocks at `rate`, in frames: a quarter of what the ring runs ahead, so that a change
// waits behind little more than that.
std::size_t block_frames(std::int64_t rate) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(ahead_frames(rate) / 4, 64,
                                                             static_cast<std::int64_t>(largest_block)));
}

}  // namespace

void AuditionFeeder::flow_loop(std::stop_token quit) {
    std::unique_lock lock(mutex_);
    const auto stream_waiting = [this] {
        return status_.stream && status_.stream->id != flowing_;
    };
    while (wake_flow_.wait(lock, quit, stream_waiting)) run_stream(lock);
}

void AuditionFeeder::run_stream(std::unique_lock<std::mutex>& lock) {
    const std::shared_ptr<AuditionStream> stream = status_.stream;
    flowing_ = stream->id;
    const std::stop_token stop = stream_stop_.get_token();
    const std::shared_ptr<TakeSink> recorder = recorder_;
    const std::uint64_t session = session_;
    std::shared_ptr<LiveTake> live = live_;
    Seen seen{live_serial_, 0};
    const PreparedTake& take = *status_.take;
    const TakeFormat format{take.sample_rate(), take.total_samples(), take.channels(),
                            take.format(),      take.seed(),          take.ends(),
                            take.stereo_width(),  take.recorded_piece()};
    const std::int64_t from = flow_from_;
    lock.unlock();

    // The speakers, and the file when the take is recorded meanwhile.
    StreamSink sound(stream, static_cast<std::size_t>(ahead_frames(stream->rate)),
                     static_cast<std::size_t>(start_ahead_frames(stream->rate)), stop);
    std::vector<TakeSink*> sinks{&sound};
    if (recorder) sinks.push_back(recorder.get());
    std::string error;
    try {
        stream_take_flow(
            format,
            [&](std::int64_t, std::span<double> out) {
                return next_block(*live, *stream, out, stop, seen);
            },
            sinks, from, block_frames(stream->rate), stop);
    } catch (const std::bad_alloc&) {
        error = not_enough_memory_text("for this take");
    } catch (const std::exception& e) {
        error = e.what();
    }
    lock.lock();
    if (!error.empty() && session == session_) fail(std::move(error));
    // Its takes are freed off this thread.
    finished_.push_back(std::move(live));
    preparer_.tidy_soon();
}

std::size_t AuditionFeeder::next_block(LiveTake& live, const AuditionStream& stream,
                                       std::span<double> out, std::stop_token stop, Seen& seen) {
    if (stop.stop_requested()) return 0;
    const std::size_t n = live.render(out);
    if (live.playing() && live.playing()->serial != seen.playing) {
        seen.playing = live.playing()->serial;
        take_over(*live.playing(), stream);
    }
    if (live.let_go() != seen.let_go) {
        // The takes it let go of are freed off this thread.
        seen.let_go = live.let_go();
        preparer_.tidy_soon();
    }
    return n;
}

void AuditionFeeder::take_over(const HandedTake& playing, const AuditionStream& stream) {
    std::lock_guard lock(mutex_);
    if (status_.stream.get() != &stream) return;
    status_.take = playing.take;
    status_.take_value = playing.value;
    ++status_.take_serial;
    news();
}

}  // namespace quorvane::audition
