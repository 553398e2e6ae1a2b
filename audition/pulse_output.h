#pragma once

#include "audition_stream.h"
#include "server_watch.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorvane::audition {

// Plays streams on the sound server's default output, on a thread of its own that owns its
// connection: a stream is opened in the stream's own format, its rate and channels, one (mono) or
// two (front left and right), which the server converts to its device's; written at the server's
// pace and drained at its end. When the server goes away, the
// stream fails with the reason; a watch of its own tells when the server goes and comes back,
// whether anything plays or not. GUI-free; the
// calls may come from any one thread and never wait for the sound server.
class PulseOutput {
public:
    enum class State { idle, opening, playing, ended, failed };
    struct Status {
        std::uint64_t stream = 0;  // the id of the stream the state is about
        State state = State::idle;
        std::string error;  // why it failed
        bool server_lost = false;  // it failed because the sound server went away
        // Empty while the sound server takes streams; otherwise why not. Nothing until the watch
        // has had the server's first answer, which comes soon after construction.
        std::optional<std::string> unavailable;
        std::uint64_t availability_serial = 0;  // counts changes of `unavailable`
    };

    // `on_news` is called from the thread whenever status() has something new; it must be quick
    // and thread-safe. Construction does not wait for the sound server.
    explicit PulseOutput(std::function<void()> on_news);
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Plays `stream` until it is drained (State::ended), fails, or another call comes. Its first
    // `fade_in_frames` frames rise from silence (a raised cosine): for a stream that carries on
    // from the middle of a take, which would otherwise start with a click.
    void play(std::shared_ptr<AuditionStream> stream, std::int64_t fade_in_frames = 0);
    void stop();
    Status status() const;
    // The take's index of the frame being heard now; nothing before the first was written.
    std::optional<std::int64_t> heard_index() const;

    // Empty when a stream can be opened on the sound server now; otherwise why not, for the user.
    // Waits for the server's answer: for a command line, not for a thread with a window.
    static std::string unavailable_reason();

private:
    void run();
    void fail(std::string error, bool server_lost);
    void server_seen(bool there);
    void news() const {
        if (on_news_) on_news_();
    }

    std::function<void()> on_news_;
    std::atomic<std::int64_t> heard_{-1};
    std::atomic<bool> called_{false};  // play or stop came: the thread stops waiting on a stream

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::shared_ptr<AuditionStream> wanted_;
    std::uint64_t wanted_serial_ = 0;        // counts play and stop
    std::int64_t wanted_fade_in_ = 0;
    std::shared_ptr<AuditionStream> reading_;  // the stream the thread may be waiting on
    Status status_;

    std::thread thread_;
    std::unique_ptr<ServerWatch> watch_;
};

}  // namespace quorvane::audition
