#pragma once

#include "audition_stream.h"
#include "flow/take_sink.h"
#include "live/crossfade.h"
#include "live/live_take.h"
#include "take_value/take.h"
#include "prepare/prepared_take.h"
#include "take_preparer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::audition {

// A change of the take while it plays is crossfaded (live/crossfade.h).
using quorvane::crossfade_gain;
using quorvane::crossfade_seconds;

// How far the ring runs ahead of what is being read. The sound server's own buffer is the cushion
// against a late worker; this only adds to the delay before a changed control is heard.
inline constexpr double ahead_seconds = 0.03;
// At the start of a stream the ring runs further ahead, enough to fill the sound server's buffer
// at once: a stream that starts with a thin buffer runs dry at once.
inline constexpr double start_ahead_seconds = 0.25;

// How many frames the ring holds ahead of the reader at `rate`: at the start of a stream, when
// fewer than that have been read, and afterwards.
std::int64_t start_ahead_frames(std::int64_t rate);
std::int64_t ahead_frames(std::int64_t rate);

// Keeps a stream filled with the exact final frames of a take (ends included), as 32-bit floats,
// from a chosen position on, and follows changes of the patch while it plays. GUI-free: one
// thread prepares takes (the whole-signal passes, TakePreparer) and offers them to the stream's
// live take; another runs the take flow into the stream, its blocks the live take's frames, made
// without a lock, so that the ring keeps flowing while a changed take is prepared and a command
// never holds up a block. Both sleep until there is something to do. The reading side of a stream
// needs no lock; the other calls may come from any one thread.
class AuditionFeeder {
public:
    // `on_news` is called from the feeder's threads whenever status() has something new (a take
    // is ready or changed, a new stream starts, another stream format needs a new stream, the
    // take ended, a failure). It must be quick and thread-safe.
    explicit AuditionFeeder(std::function<void()> on_news = {});
    ~AuditionFeeder();
    AuditionFeeder(const AuditionFeeder&) = delete;
    AuditionFeeder& operator=(const AuditionFeeder&) = delete;

    // Starts a new stream: prepares `take` (its seed chosen) and fills a new stream from
    // `from_seconds` into it. With a `recorder`, the same flow hands it the whole take from its
    // first sample (the part before `from_seconds` unheard), and changes are not taken: the
    // recording is the take that was asked for. A recorder that fails ends the audition.
    void play(Take take, double from_seconds, std::shared_ptr<TakeSink> recorder = {});
    // While playing: `take` takes over at the same
    // position in time, after a crossfade; a take of another stream format, another sample rate
    // or channel count (a width set to or from 0), needs a new stream (Phase::format_change).
    void change(Take take);
    void stop();
    // Whether a take with a loop starts again at its end, seamlessly, until stopped (its last
    // sample runs into its first); a take without one ends at its end all the same.
    void set_repeat_loop(bool repeat);
    // After Phase::format_change: a new stream starts, in the new format, from the moment of the
    // take reading of the old one had got to.
    void resume_in_new_format();

    enum class Phase { idle, preparing, playing, format_change, failed };
    struct Status {
        Phase phase = Phase::idle;
        std::shared_ptr<AuditionStream> stream;  // the one being written; a new one needs a reader
        std::int64_t sample_rate = 0;
        std::shared_ptr<const PreparedTake> take;  // the take being written now
        Take take_value;                           // what it was made from
        std::uint64_t take_serial = 0;             // counts takes, changes included
        std::string error;  // why the start failed, or why the last change could not be made
        std::uint64_t error_serial = 0;
    };
    Status status() const;

private:
    void prepared(TakePreparer::Prepared prepared);
    void tidy();
    void flow_loop(std::stop_token quit);
    void run_stream(std::unique_lock<std::mutex>& lock);
    // What the flow thread has seen of its stream's live take.
    struct Seen {
        std::uint64_t playing = 0;  // the serial of the take it plays
        std::uint64_t let_go = 0;   // the takes it let go of
    };
    // The next block of the stream's flow, from its live take; 0 once the take has ended or the
    // stream is gone.
    std::size_t next_block(LiveTake& live, const AuditionStream& stream, std::span<double> out,
                           std::stop_token stop, Seen& seen);
    void take_over(const HandedTake& playing, const AuditionStream& stream);
    void start_stream(std::shared_ptr<const PreparedTake> take, Take value, std::int64_t from);
    void end_stream();
    void fail(std::string error);
    void news() const {
        if (on_news_) on_news_();
    }

    std::function<void()> on_news_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_flow_;
    std::uint64_t session_ = 0;  // counts play and stop: a prepared take of an older one is dropped
    std::uint64_t streams_ = 0;
    double start_seconds_ = 0;
    Status status_;
    std::shared_ptr<TakeSink> recorder_;
    std::stop_source stream_stop_;  // stops the flow of the stream being written
    std::uint64_t flowing_ = 0;     // the id of the stream the flow thread has taken on
    std::shared_ptr<LiveTake> live_;  // the stream's
    std::uint64_t live_serial_ = 0;   // the offer of live_ that status_.take is
    std::int64_t flow_from_ = 0;      // the take's index of the stream's first block
    // Live takes whose flow has ended, freed on the preparer's thread.
    std::vector<std::shared_ptr<LiveTake>> finished_;
    std::shared_ptr<const PreparedTake> next_format_take_;
    Take next_format_value_;
    bool repeat_loop_ = false;

    TakePreparer preparer_;
    std::jthread flow_;
};

}  // namespace quorvane::audition
