#include "audition_feeder.h"

#include "flow/take_flow.h"
#include "base/error.h"
#include "render/end_shaping.h"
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

// The take's frames [first, first + out.size() / channels), silence past its end.
void frames_or_silence(const PreparedTake& take, std::int64_t first, std::span<double> out) {
    const auto channels = static_cast<std::size_t>(take.channels());
    const auto inside = static_cast<std::size_t>(std::clamp<std::int64_t>(
        take.total_samples() - first, 0, static_cast<std::int64_t>(out.size() / channels)));
    if (inside > 0) take_samples(take, first, out.first(inside * channels));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside * channels), out.end(), 0.0);
}

// Whether a stream of `take`'s format can play `next` too: the same rate and channels.
bool same_stream_format(const PreparedTake& take, const PreparedTake& next) {
    return take.sample_rate() == next.sample_rate() && take.channels() == next.channels();
}

}  // namespace

std::int64_t start_ahead_frames(std::int64_t rate) {
    return ring_frames(start_ahead_seconds, rate);
}

std::int64_t ahead_frames(std::int64_t rate) { return ring_frames(ahead_seconds, rate); }

double crossfade_gain(std::int64_t j, std::int64_t length) {
    return raised_cosine((static_cast<double>(j) + 0.5) / static_cast<double>(length));
}

AuditionFeeder::AuditionFeeder(std::function<void()> on_news)
    : on_news_(std::move(on_news)),
      preparer_([this](std::stop_token quit) { prepare_loop(quit); }),
      flow_([this](std::stop_token quit) { flow_loop(quit); }) {}

AuditionFeeder::~AuditionFeeder() {
    {
        std::lock_guard lock(mutex_);
        prepare_cancel_ = true;
        end_stream();
    }
    flow_.request_stop();
    preparer_.request_stop();
    flow_.join();
    preparer_.join();
}

void AuditionFeeder::play(Take take, double from_seconds, std::shared_ptr<TakeSink> recorder) {
    {
        std::lock_guard lock(mutex_);
        ++session_;
        request_ = Request{std::move(take), session_};
        prepare_cancel_ = true;  // whatever was being prepared is of no use now
        staged_.reset();
        status_.take.reset();
        end_stream();
        fading_from_.reset();
        next_format_take_.reset();
        recorder_ = std::move(recorder);
        start_seconds_ = std::isfinite(from_seconds) ? std::max(0.0, from_seconds) : 0.0;
        status_.phase = Phase::preparing;
        status_.error.clear();
    }
    wake_preparer_.notify_all();
}

void AuditionFeeder::change(Take take) {
    {
        std::lock_guard lock(mutex_);
        if (status_.phase == Phase::idle || status_.phase == Phase::failed || recorder_) return;
        // A take being prepared goes on: under a dragged knob a fresh start for every step would
        // never finish. Only the latest request waits behind it.
        request_ = Request{std::move(take), session_};
    }
    wake_preparer_.notify_all();
}

void AuditionFeeder::stop() {
    std::lock_guard lock(mutex_);
    ++session_;
    request_.reset();
    prepare_cancel_ = true;
    staged_.reset();
    status_.take.reset();
    end_stream();
    fading_from_.reset();
    next_format_take_.reset();
    recorder_.reset();
    status_.phase = Phase::idle;
}

void AuditionFeeder::set_repeat_loop(bool repeat) {
    std::lock_guard lock(mutex_);
    repeat_loop_ = repeat;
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

void AuditionFeeder::prepare_loop(std::stop_token quit) {
    std::unique_lock lock(mutex_);
    while (wake_preparer_.wait(lock, quit, [this] { return request_.has_value(); })) {
        Request request = std::move(*request_);
        request_.reset();
        prepare_cancel_ = false;
        lock.unlock();

        std::shared_ptr<const PreparedTake> take;
        std::string error;
        try {
            RenderControl control;
            control.cancel = &prepare_cancel_;
            take = std::make_shared<const PreparedTake>(prepare_take(request.take, control));
        } catch (const RenderCancelled&) {
        } catch (const std::bad_alloc&) {
            error = not_enough_memory_text("for this take");
        } catch (const std::exception& e) {
            error = e.what();
        }

        lock.lock();
        if (request.session != session_ || quit.stop_requested()) continue;
        if (take) {
            staged_ = std::move(take);
            staged_value_ = std::move(request.take);
            // Taken over at once, unless a crossfade is still under way: then the flow takes it
            // as that one ends.
            if (!fading_from_) take_staged();
            wake_flow_.notify_all();
        } else if (!error.empty()) {
            // A start that fails ends the audition; a change that fails leaves the take playing.
            if (status_.phase == Phase::preparing) status_.phase = Phase::failed;
            status_.error = error;
            ++status_.error_serial;
            news();
        }
    }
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
    position_ = recorder_ ? 0 : first;
    status_.stream = std::make_shared<AuditionStream>(++streams_, take->sample_rate(),
                                                      take->channels(), first, ring_capacity);
    fading_from_.reset();
    status_.take = std::move(take);
    status_.take_value = std::move(value);
    status_.sample_rate = status_.take->sample_rate();
    ++status_.take_serial;
    status_.phase = Phase::playing;
    news();
}

void AuditionFeeder::take_staged() {
    std::shared_ptr<const PreparedTake> next = std::move(staged_);
    staged_.reset();
    if (status_.phase == Phase::preparing) {
        const double rate = static_cast<double>(next->sample_rate());
        start_stream(next, std::move(staged_value_),
                     static_cast<std::int64_t>(std::floor(start_seconds_ * rate)));
        return;
    }
    if (status_.phase == Phase::format_change) {
        next_format_take_ = std::move(next);  // the newest take goes into the new stream
        next_format_value_ = std::move(staged_value_);
        return;
    }
    if (status_.phase != Phase::playing) return;
    if (!same_stream_format(*status_.take, *next)) {
        next_format_take_ = std::move(next);
        next_format_value_ = std::move(staged_value_);
        status_.phase = Phase::format_change;
        news();
        return;
    }
    // Same format: the same index is the same moment of the take. A block being made from the
    // take before is still written; the crossfade starts after it.
    ++changes_;
    fading_from_ = status_.take;
    fade_length_ = std::max<std::int64_t>(
        1, std::llround(crossfade_seconds * static_cast<double>(next->sample_rate())));
    fade_done_ = 0;
    status_.take = std::move(next);
    status_.take_value = std::move(staged_value_);
    ++status_.take_serial;
    if (position_ >= status_.take->total_samples()) {
        // The changed take is already over at this moment: its flow ends.
        position_ = status_.take->total_samples();
        fading_from_.reset();
    }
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
    const PreparedTake& take = *status_.take;
    const TakeFormat format{take.sample_rate(), take.total_samples(), take.channels(),
                            take.format(),      take.seed(),          take.ends(),
                            take.stereo_width()};
    const std::int64_t from = position_;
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
            [&](std::int64_t, std::span<double> out) { return next_block(*stream, out, stop); },
            sinks, from, block_frames(stream->rate), stop);
    } catch (const std::bad_alloc&) {
        error = not_enough_memory_text("for this take");
    } catch (const std::exception& e) {
        error = e.what();
    }
    lock.lock();
    if (!error.empty() && session == session_) fail(std::move(error));
}

std::size_t AuditionFeeder::next_block(const AuditionStream& stream, std::span<double> out,
                                       std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const auto gone = [&] { return stop.stop_requested() || status_.stream.get() != &stream; };
    while (true) {
        if (gone()) return 0;
        if (staged_ && !fading_from_) take_staged();
        if (status_.phase != Phase::format_change) break;
        // The new stream takes over from where this one is read to; this one waits for its end.
        wake_flow_.wait(lock, stop,
                        [&] { return status_.phase != Phase::format_change || gone(); });
    }
    if (position_ >= status_.take->total_samples() && repeat_loop_ && !recorder_ &&
        status_.take->ends().loop_seconds > 0)
        position_ = 0;  // the loop's last sample runs into its first
    const std::shared_ptr<const PreparedTake> take = status_.take;
    const std::shared_ptr<const PreparedTake> fading = fading_from_;
    const std::int64_t position = position_;
    const std::int64_t fade_done = fade_done_;
    const std::int64_t fade_length = fade_length_;
    const std::uint64_t changes = changes_;
    const auto channels = static_cast<std::size_t>(take->channels());
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(
        take->total_samples() - position, 0, static_cast<std::int64_t>(out.size() / channels)));
    if (n == 0) return 0;
    lock.unlock();

    // Made outside the lock: status() and the commands never wait for a block.
    const std::span<double> block = out.first(n * channels);
    take_samples(*take, position, block);
    if (fading) {
        // The same share for every channel of a frame: the take moves as one.
        const auto k = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(n), fade_length - fade_done));
        std::vector<double> old(k * channels);
        frames_or_silence(*fading, position, old);
        for (std::size_t i = 0; i < k; ++i) {
            const double g = crossfade_gain(fade_done + static_cast<std::int64_t>(i), fade_length);
            for (std::size_t at = i * channels; at < (i + 1) * channels; ++at)
                block[at] = old[at] * (1.0 - g) + block[at] * g;
        }
    }

    lock.lock();
    if (gone()) return 0;
    position_ = std::min(position_ + static_cast<std::int64_t>(n), status_.take->total_samples());
    if (fading_from_ && changes == changes_) {
        fade_done_ += static_cast<std::int64_t>(n);
        if (fade_done_ >= fade_length_) fading_from_.reset();
    }
    return n;
}

}  // namespace quorvane::audition
