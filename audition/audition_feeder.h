#pragma once

#include "params/param_set.h"
#include "audition_stream.h"
#include "bell.h"
#include "render/prepared_drone.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::audition {

// A change of the take while it plays is crossfaded over this long, so that it does not click.
inline constexpr double crossfade_seconds = 0.010;
// How far the ring runs ahead of what is being read. The sound server's own buffer is the cushion
// against a late worker; this only adds to the delay before a changed control is heard.
inline constexpr double ahead_seconds = 0.03;
// At the start of a stream the ring runs further ahead, enough to fill the sound server's buffer
// at once: a stream that starts with a thin buffer runs dry at once.
inline constexpr double start_ahead_seconds = 0.25;

// How many samples the ring holds ahead of the reader at `rate`: at the start of a stream, when
// fewer than that have been read, and afterwards.
std::int64_t start_ahead_samples(std::int64_t rate);
std::int64_t ahead_samples(std::int64_t rate);

// Keeps a stream filled with the exact final samples of a take, as 32-bit floats, from a chosen
// position on, and follows changes of the patch while it plays. GUI-free: two threads of its own,
// one preparing takes (the whole-signal passes), one writing blocks into the stream's ring, so
// that the ring keeps flowing while a changed take is prepared. Blocks are made outside the lock
// that status() takes, and each thread sleeps until there is something for it to do. The reading
// side of a stream needs no lock; the other calls may come from any one thread.
class AuditionFeeder {
public:
    // `on_news` is called from the feeder's threads whenever status() has something new (a take
    // is ready or changed, a new stream starts, a new sample rate needs a new stream, the take
    // ended, a failure). It must be quick and thread-safe.
    explicit AuditionFeeder(std::function<void()> on_news = {});
    ~AuditionFeeder();
    AuditionFeeder(const AuditionFeeder&) = delete;
    AuditionFeeder& operator=(const AuditionFeeder&) = delete;

    // Starts a new stream: prepares the take of (params, seed) and fills a new stream from
    // `from_seconds` into it.
    void play(ParamSet params, std::uint64_t seed, double from_seconds);
    // While playing: the take of (params, seed) takes over at the same position in time, after a
    // crossfade; a take with another sample rate needs a new stream (Phase::rate_change).
    void change(ParamSet params, std::uint64_t seed);
    void stop();
    // After Phase::rate_change: a new stream starts, at the new rate, from where reading of the
    // old one had got to.
    void resume_at_new_rate();

    enum class Phase { idle, preparing, playing, rate_change, failed };
    struct Status {
        Phase phase = Phase::idle;
        std::shared_ptr<AuditionStream> stream;  // the one being written; a new one needs a reader
        std::int64_t sample_rate = 0;
        std::shared_ptr<const PreparedDrone> take;  // the take being written now
        ParamSet take_params;                       // what it was made from
        std::uint64_t take_serial = 0;              // counts takes, changes included
        std::string error;  // why the start failed, or why the last change could not be made
        std::uint64_t error_serial = 0;
    };
    Status status() const;

private:
    struct Request {
        ParamSet params;
        std::uint64_t seed;
        std::uint64_t session;
    };
    // A block to be made outside the lock, and what it was made from.
    struct Job {
        std::shared_ptr<AuditionStream> stream;
        std::shared_ptr<const PreparedDrone> take;
        std::shared_ptr<const PreparedDrone> fading_from;
        std::int64_t position = 0;
        std::int64_t fade_done = 0;
        std::int64_t fade_length = 0;
        std::size_t n = 0;
        std::uint64_t epoch = 0;
    };
    void prepare_loop();
    void feed_loop();
    std::optional<Job> next_job();
    void make_block(const Job& job);
    void commit_block(const Job& job);
    void take_staged();
    void start_stream(std::shared_ptr<const PreparedDrone> take, ParamSet params, std::int64_t from);
    void end_stream();
    void wake_feeder() { feeder_bell_->ring(); }
    void news() const {
        if (on_news_) on_news_();
    }

    std::function<void()> on_news_;
    std::atomic<bool> prepare_cancel_{false};
    const std::shared_ptr<Bell> feeder_bell_ = std::make_shared<Bell>();

    mutable std::mutex mutex_;
    std::condition_variable wake_preparer_;
    bool quit_ = false;
    std::uint64_t session_ = 0;  // counts play and stop: a prepared take of an older one is dropped
    std::uint64_t epoch_ = 0;    // counts every change of what is written: a block made before one
                                 // is dropped
    std::uint64_t streams_ = 0;
    std::optional<Request> request_;
    std::shared_ptr<const PreparedDrone> staged_;
    ParamSet staged_params_;
    double start_seconds_ = 0;
    Status status_;
    std::shared_ptr<const PreparedDrone> fading_from_;
    std::int64_t fade_length_ = 0;
    std::int64_t fade_done_ = 0;
    std::shared_ptr<const PreparedDrone> next_rate_take_;
    ParamSet next_rate_params_;
    std::int64_t position_ = 0;  // the take's index of the next sample to write

    // The feeding thread's own.
    std::vector<double> block_;
    std::vector<double> old_block_;
    std::vector<float> floats_;

    std::thread preparer_;
    std::thread feeder_;
};

}  // namespace quorvane::audition
