#pragma once

#include "params/param_set.h"
#include "pipeline/sample_ring.h"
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

// Keeps a ring filled with the exact final samples of a take, as 32-bit floats, from a chosen
// position on, and follows changes of the patch while it plays. GUI-free: two threads of its own,
// one preparing takes (the whole-signal passes), one writing blocks into the ring, so that the
// ring keeps flowing while a changed take is prepared. The reading side of the ring needs no
// lock; the other calls may come from any one thread.
class AuditionFeeder {
public:
    // `on_news` is called from the feeder's threads whenever status() has something new (a take
    // is ready or changed, a new sample rate needs a new stream, the take ended, a failure). It
    // must be quick and thread-safe.
    explicit AuditionFeeder(std::function<void()> on_news = {});
    ~AuditionFeeder();
    AuditionFeeder(const AuditionFeeder&) = delete;
    AuditionFeeder& operator=(const AuditionFeeder&) = delete;

    // Starts a new stream: prepares the take of (params, seed) and fills the ring from
    // `from_seconds` into it. Whoever reads the ring must have stopped reading.
    void play(ParamSet params, std::uint64_t seed, double from_seconds);
    // While playing: the take of (params, seed) takes over at the same position in time, after a
    // crossfade; a take with another sample rate needs a new stream (Phase::rate_change).
    void change(ParamSet params, std::uint64_t seed);
    void stop();
    // After Phase::rate_change, once the reader has stopped: the ring starts again, at the new
    // rate, from where reading had got to.
    void resume_at_new_rate();

    enum class Phase { idle, preparing, playing, rate_change, failed };
    struct Status {
        Phase phase = Phase::idle;
        std::uint64_t stream = 0;  // counts new streams: each needs a new reader at sample_rate
        std::int64_t sample_rate = 0;
        std::shared_ptr<const PreparedDrone> take;  // the take being written now
        std::uint64_t take_serial = 0;              // counts takes, changes included
        std::string error;  // why the start failed, or why the last change could not be made
        std::uint64_t error_serial = 0;
    };
    Status status() const;

    // Reader side, lock-free.
    SampleRing& ring() { return ring_; }
    // True once every sample of the take up to its end is in the ring.
    bool all_written() const { return all_written_.load(std::memory_order_acquire); }
    // The take's index of the next sample the ring gives.
    std::int64_t read_index() const {
        return ring_base_.load(std::memory_order_acquire) +
               static_cast<std::int64_t>(ring_.total_read());
    }

private:
    struct Request {
        ParamSet params;
        std::uint64_t seed;
        std::uint64_t session;
    };
    void prepare_loop();
    void feed_loop();
    void take_staged();
    void start_stream(std::shared_ptr<const PreparedDrone> take, std::int64_t from);
    void write_block(std::size_t n);
    void news() const {
        if (on_news_) on_news_();
    }

    std::function<void()> on_news_;
    SampleRing ring_;
    std::atomic<bool> all_written_{false};
    std::atomic<std::int64_t> ring_base_{0};
    std::atomic<bool> prepare_cancel_{false};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::uint64_t session_ = 0;  // counts play and stop: a prepared take of an older one is dropped
    std::optional<Request> request_;
    std::shared_ptr<const PreparedDrone> staged_;
    double start_seconds_ = 0;
    Status status_;
    std::shared_ptr<const PreparedDrone> fading_from_;
    std::int64_t fade_length_ = 0;
    std::int64_t fade_done_ = 0;
    std::shared_ptr<const PreparedDrone> next_rate_take_;
    std::int64_t position_ = 0;  // the take's index of the next sample to write
    std::vector<double> block_;
    std::vector<double> old_block_;
    std::vector<float> floats_;

    std::thread preparer_;
    std::thread feeder_;
};

}  // namespace quorvane::audition
