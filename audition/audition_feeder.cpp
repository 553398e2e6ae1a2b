#include "audition_feeder.h"

#include "flow/take_flow.h"
#include "base/error.h"
#include "stream_sink.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

namespace quorvane::audition {
namespace {

// In frames: enough for start_ahead_seconds and a block at 96000 frames per second.
constexpr std::size_t ring_capacity = 32768;
constexpr std::size_t largest_block = 2048;

std::int64_t ring_frames(double seconds, std::int64_t rate) {
    return std::min<std::int64_t>(
        static_cast<std::int64_t>(ring_capacity - largest_block),
        static_cast<std::int64_t>(std::ceil(seconds * static_cast<double>(rate))));
}

// The flow's blocks at `rate`, in frames: a quarter of what the ring runs ahead, so that a change
// waits behind little more than that.
std::size_t block_frames(std::int64_t rate) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(ahead_frames(rate) / 4, 64,
                                                             static_cast<std::int64_t>(largest_block)));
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
    start_seconds_ = std::isfinite(from_seconds) ? std::max(0.0, from_seconds) : 0.0;
    status_.phase = Phase::preparing;
    status_.error.clear();
}

void AuditionFeeder::change(Take take) {
    std::lock_guard lock(mutex_);
    if (status_.phase == Phase::idle || status_.phase == Phase::failed || recorder_) return;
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

void AuditionFeeder::prepared(TakePreparer::Prepared prepared) {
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

void AuditionFeeder::fail(std::string error) {
    status_.phase = Phase::failed;
    status_.error = std::move(error);
    ++status_.error_serial;
    news();
}

void AuditionFeeder::end_stream() {
    // Its flow stops, and its reader learns that nothing more comes.
    stream_stop_.request_stop();
    live_.reset();
    if (!status_.stream) return;
    status_.stream->ring.close();
    status_.stream.reset();
}

void AuditionFeeder::start_stream(std::shared_ptr<const PreparedTake> take, Take value,
                                  std::int64_t from) {
    const std::int64_t total = take->total_samples();
    end_stream();
    stream_stop_ = std::stop_source();
    const std::int64_t first = std::clamp<std::int64_t>(from, 0, total);
    // A recording takes the whole take, from its first sample.
    flow_from_ = recorder_ ? 0 : first;
    status_.stream = std::make_shared<AuditionStream>(++streams_, take->sample_rate(),
                                                      take->channels(), first, ring_capacity);
    live_ = std::make_shared<LiveTake>(stream_format(*take), largest_block);
    live_->set_repeat_loop(repeat_loop_ && !recorder_);
    live_->seek(flow_from_);
    live_serial_ = live_->offer(take, value);
    status_.take = std::move(take);
    status_.take_value = std::move(value);
    status_.sample_rate = status_.take->sample_rate();
    ++status_.take_serial;
    status_.phase = Phase::playing;
    news();
}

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
                            take.stereo_width()};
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
