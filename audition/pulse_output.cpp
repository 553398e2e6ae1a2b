#include "pulse_output.h"

#include "render/end_shaping.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace quorvane::audition {
namespace {

// The sound server's own buffer: short, since a changed control waits behind it, but long enough
// for a sink that runs with a long latency of its own (a null sink with no one listening takes
// large blocks at a time, and 0.2 s left it starved, playing slower than real time).
constexpr double server_buffer_seconds = 0.3;
// The server starts playing once it holds this much.
constexpr double prebuffer_seconds = 0.05;
// Each write hands the server this much.
constexpr double chunk_seconds = 0.02;
const char* const client_name = "Quorvane";

struct SimpleDeleter {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using Connection = std::unique_ptr<pa_simple, SimpleDeleter>;

Connection open_playback(std::int64_t rate, int channels, int& error) {
    pa_sample_spec stream_format{};
    stream_format.format = PA_SAMPLE_FLOAT32NE;
    stream_format.rate = static_cast<std::uint32_t>(std::clamp<std::int64_t>(rate, 0, PA_RATE_MAX + 1));
    stream_format.channels = static_cast<std::uint8_t>(channels);
    if (!pa_sample_spec_valid(&stream_format)) {
        error = PA_ERR_NOTSUPPORTED;
        return nullptr;
    }
    // Two channels are front left and right; one is the server's mono, played on every speaker.
    pa_channel_map map{};
    const pa_channel_map* const stereo = channels == 2 ? pa_channel_map_init_stereo(&map) : nullptr;
    // Sizes in bytes of whole frames.
    const auto bytes = [&](double seconds) {
        return static_cast<std::uint32_t>(
            std::max<double>(1, std::ceil(seconds * static_cast<double>(rate))) *
            static_cast<double>(pa_frame_size(&stream_format)));
    };
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = bytes(server_buffer_seconds);
    // Playing starts once this much is there (the server's default, the whole buffer, may be more
    // than it lets a client write before it starts).
    buffer.prebuf = bytes(prebuffer_seconds);
    // The server asks for more a chunk at a time, so that the buffer stays full.
    buffer.minreq = bytes(chunk_seconds);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    return Connection(pa_simple_new(nullptr, client_name, PA_STREAM_PLAYBACK, nullptr, "Take",
                                    &stream_format, stereo, &buffer, &error));
}

std::string error_text(int error) { return pa_strerror(error); }

const char* const no_output = "No audio output device";

}  // namespace

std::string PulseOutput::unavailable_reason() {
    int error = 0;
    if (open_playback(22050, 1, error)) return {};
    return no_output;
}

PulseOutput::PulseOutput(std::function<void()> on_news) : on_news_(std::move(on_news)) {
    thread_ = std::thread([this] { run(); });
    watch_ = std::make_unique<ServerWatch>([this](bool there) { server_seen(there); });
}

void PulseOutput::server_seen(bool there) {
    {
        std::lock_guard lock(mutex_);
        std::string unavailable = there ? std::string() : std::string(no_output);
        if (unavailable == status_.unavailable) return;
        status_.unavailable = std::move(unavailable);
        ++status_.availability_serial;
    }
    news();
}

PulseOutput::~PulseOutput() {
    watch_.reset();  // first: it reports into what follows
    std::shared_ptr<AuditionStream> reading;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        reading = reading_;
    }
    called_ = true;
    wake_.notify_all();
    if (reading) reading->ring.wake();
    thread_.join();
}

void PulseOutput::play(std::shared_ptr<AuditionStream> stream, std::int64_t fade_in_frames) {
    std::shared_ptr<AuditionStream> reading;
    {
        std::lock_guard lock(mutex_);
        wanted_ = std::move(stream);
        wanted_fade_in_ = std::max<std::int64_t>(0, fade_in_frames);
        ++wanted_serial_;
        heard_ = -1;
        status_.stream = wanted_ ? wanted_->id : 0;
        status_.state = wanted_ ? State::opening : State::idle;
        status_.error.clear();
        status_.server_lost = false;
        called_ = true;
        reading = reading_;
    }
    wake_.notify_all();
    if (reading) reading->ring.wake();  // it may be waiting for samples of the old stream
}

void PulseOutput::stop() { play(nullptr); }

PulseOutput::Status PulseOutput::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<std::int64_t> PulseOutput::heard_index() const {
    const std::int64_t heard = heard_.load();
    if (heard < 0) return std::nullopt;
    return heard;
}

void PulseOutput::fail(std::string error, bool server_lost) {
    // Called with the lock held. Whether the server itself is gone decides whether Play is off.
    status_.state = State::failed;
    status_.error = std::move(error);
    status_.server_lost = server_lost;
    // Its writer stops too, with the same reason: a take recorded meanwhile ends with the sound.
    if (wanted_ && wanted_->id == status_.stream) wanted_->fail(status_.error);
}

void PulseOutput::run() {
    Connection connection;
    std::shared_ptr<AuditionStream> stream;
    std::uint64_t serial = 0;
    std::int64_t frames_written = 0;
    std::int64_t fade_in = 0;
    std::vector<float> chunk;  // whole frames, as the ring gives them
    std::size_t channels = 1;
    std::unique_lock lock(mutex_);
    const auto close = [&] {
        stream.reset();
        reading_.reset();
        if (!connection) return;
        lock.unlock();
        connection.reset();  // what the server still holds of it is dropped, not played
        lock.lock();
    };
    // After a failure: whether the server still takes streams, for the reason given. (Whether
    // Play is off is the watch's to say, as the server comes and goes.)
    const auto server_there = [&] {
        lock.unlock();
        const bool there = unavailable_reason().empty();
        lock.lock();
        return there;
    };

    while (!quit_) {
        if (serial != wanted_serial_) {
            serial = wanted_serial_;
            called_ = false;
            close();
            frames_written = 0;
            fade_in = wanted_fade_in_;
            if (!wanted_) continue;
            stream = wanted_;
            reading_ = stream;
            channels = static_cast<std::size_t>(stream->channels);
            chunk.resize(channels * static_cast<std::size_t>(std::max<double>(
                                        1, std::ceil(chunk_seconds *
                                                     static_cast<double>(stream->rate)))));
            lock.unlock();
            int error = 0;
            Connection opened = open_playback(stream->rate, stream->channels, error);
            lock.lock();
            if (serial != wanted_serial_) {
                lock.unlock();
                opened.reset();
                lock.lock();
                continue;
            }
            if (!opened) {
                const std::string format =
                    std::to_string(stream->rate) + " samples per second" +
                    (stream->channels == 1
                         ? ""
                         : " in " + std::to_string(stream->channels) + " channels");
                stream.reset();
                reading_.reset();
                if (server_there())
                    fail("the sound server cannot play " + format + " (" + error_text(error) + ")",
                         false);
                else if (status_.unavailable && status_.unavailable->empty())
                    fail("the sound server went away (" + error_text(error) + ")", true);
                else  // the watch says it is away (it went), or has not heard from it yet
                    fail(status_.unavailable.value_or(no_output), status_.unavailable.has_value());
                news();
                continue;
            }
            connection = std::move(opened);
            status_.state = State::playing;
            news();
            continue;
        }

        if (stream && connection) {
            const std::size_t got = stream->ring.read(chunk.data(), chunk.size());
            const std::size_t n = got / channels;  // frames; the writer only writes whole ones
            int error = 0;
            if (n > 0) {
                lock.unlock();
                const auto fading = static_cast<std::size_t>(std::clamp<std::int64_t>(
                    fade_in - frames_written, 0, static_cast<std::int64_t>(n)));
                for (std::size_t i = 0; i < fading; ++i) {
                    const double at = static_cast<double>(frames_written) + static_cast<double>(i);
                    const auto gain = static_cast<float>(
                        raised_cosine((at + 0.5) / static_cast<double>(fade_in)));
                    for (std::size_t c = 0; c < channels; ++c) chunk[i * channels + c] *= gain;
                }
                int result = pa_simple_write(connection.get(), chunk.data(),
                                             n * channels * sizeof(float), &error);
                const pa_usec_t latency =
                    result < 0 ? 0 : pa_simple_get_latency(connection.get(), &error);
                if (latency == static_cast<pa_usec_t>(-1)) result = -1;
                lock.lock();
                if (result < 0) {
                    close();
                    fail("the sound server went away (" + error_text(error) + ")", true);
                    news();
                    continue;
                }
                frames_written += static_cast<std::int64_t>(n);
                const auto buffered = static_cast<std::int64_t>(
                    std::llround(static_cast<double>(latency) * 1e-6 *
                                 static_cast<double>(stream->rate)));
                heard_ = stream->first + std::max<std::int64_t>(0, frames_written - buffered);
                continue;
            }
            if (stream->drained()) {
                // Played out to the end, however little was in the server's buffer.
                lock.unlock();
                const int result = pa_simple_drain(connection.get(), &error);
                lock.lock();
                if (serial != wanted_serial_) continue;
                const std::int64_t end = stream->first + frames_written;
                close();
                if (result < 0) {
                    fail("the sound server went away (" + error_text(error) + ")", true);
                } else {
                    heard_ = end;
                    status_.state = State::ended;
                }
                news();
                continue;
            }
            const std::shared_ptr<AuditionStream> waiting_on = stream;
            lock.unlock();
            waiting_on->ring.wait_readable(called_);  // samples, the end, or a call
            lock.lock();
            continue;
        }

        wake_.wait(lock, [&] { return quit_ || serial != wanted_serial_; });
    }
    close();
}

}  // namespace quorvane::audition
