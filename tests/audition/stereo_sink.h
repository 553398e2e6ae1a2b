#pragma once

// A two-channel null sink beside the test sound server's mono one, for as long as a test holds
// it, with this process's streams (and its children's) played on it; and a watch of the formats
// of the streams the server is handed. The test server's own default sink stays as it was.

#include "sound_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::test {

// What a command prints on standard output; empty when it cannot run.
inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

class StereoSink {
public:
    // Nothing when the module cannot be loaded (no test server).
    static std::optional<StereoSink> load(const TestSink& mono) {
        const std::string name = mono.name + "_stereo";
        const std::string module = command_output(
            "pactl load-module module-null-sink sink_name=" + name + " rate=" +
            std::to_string(mono.rate) + " channels=2 format=float32le 2>/dev/null");
        if (module.empty()) return std::nullopt;
        return StereoSink(TestSink{name, mono.rate, 2}, std::stoi(module));
    }
    StereoSink(StereoSink&& other) noexcept
        : sink_(std::move(other.sink_)), module_(std::exchange(other.module_, -1)),
          old_sink_(std::move(other.old_sink_)) {}
    StereoSink& operator=(StereoSink&&) = delete;
    ~StereoSink() {
        if (module_ < 0) return;
        if (old_sink_) ::setenv("PULSE_SINK", old_sink_->c_str(), 1);
        else ::unsetenv("PULSE_SINK");
        command_output("pactl unload-module " + std::to_string(module_));
    }

    const TestSink& sink() const { return sink_; }

private:
    StereoSink(TestSink sink, int module) : sink_(std::move(sink)), module_(module) {
        if (const char* old = std::getenv("PULSE_SINK")) old_sink_ = old;
        ::setenv("PULSE_SINK", sink_.name.c_str(), 1);  // read by every new connection
    }
    TestSink sink_;
    int module_ = -1;
    std::optional<std::string> old_sink_;
};

// The sample format ("float32le 2ch 22050Hz") of every stream the server is handed while it
// lives, from the server's own events (pactl subscribe): a stream's channels as they reach the
// server, whatever the sink makes of them.
class StreamFormatWatch {
public:
    StreamFormatWatch() {
        const PipedProgram pactl = start_piped({"pactl", "subscribe"}, true);  // quiet goodbye
        if (pactl.fd < 0) return;
        pid_ = pactl.pid;
        fd_ = pactl.fd;
        reader_ = std::thread([this] { read_events(); });
        // Once an event of our own has come back, the subscription is in place.
        std::unique_lock lock(mutex_);
        for (int i = 0; i < 50 && !subscribed_; ++i) {
            lock.unlock();
            command_output("pactl info >/dev/null");  // a client comes and goes
            lock.lock();
            seen_.wait_for(lock, std::chrono::milliseconds(100), [&] { return subscribed_; });
        }
    }
    ~StreamFormatWatch() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool subscribed() const {
        std::lock_guard lock(mutex_);
        return subscribed_;
    }
    // The formats of the streams seen so far, in order.
    std::vector<std::string> formats() const {
        std::lock_guard lock(mutex_);
        return formats_;
    }
    // Waits until `count` streams have been seen, at most `timeout`: a stream's format is looked
    // up after its event, while the stream still plays. False when fewer came.
    bool wait_for_streams(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return seen_.wait_for(lock, timeout, [&] { return formats_.size() >= count; });
    }

private:
    void read_events() {
        std::string line;
        char c;
        while (::read(fd_, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                subscribed_ = true;
            }
            seen_.notify_all();
            const std::string marker = "Event 'new' on sink-input #";
            if (const std::size_t at = line.find(marker); at != std::string::npos)
                record(line.substr(at + marker.size()));
            line.clear();
        }
    }
    // The new stream's format, looked up while it plays (every test stream lasts long enough):
    // the last field of its line in the short listing, "index sink client driver format".
    void record(const std::string& index) {
        const std::string list = "\n" + command_output("pactl list short sink-inputs");
        const std::size_t line = list.find("\n" + index + "\t");
        if (line == std::string::npos) return;
        const std::size_t end = std::min(list.find('\n', line + 1), list.size());
        const std::size_t format = list.rfind('\t', end) + 1;
        {
            std::lock_guard lock(mutex_);
            formats_.push_back(list.substr(format, end - format));
        }
        seen_.notify_all();
    }

    pid_t pid_ = 0;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable seen_;
    bool subscribed_ = false;
    std::vector<std::string> formats_;
};

// A recording of `channels` interleaved as Heard: its frames with any sound (a frame of exact
// zeros is silence), each with its frame's index; runs of silent frames between them are gaps.
inline Heard sounding_frames(const std::vector<float>& recording, std::size_t channels) {
    Heard heard;
    for (std::size_t f = 0; f + channels <= recording.size(); f += channels) {
        bool silent = true;
        for (std::size_t c = 0; c < channels; ++c) silent = silent && recording[f + c] == 0.0f;
        if (silent) continue;
        const std::size_t frame = f / channels;
        if (!heard.at.empty() && heard.at.back() + 1 != frame) ++heard.gaps;
        const auto from = recording.begin() + static_cast<std::ptrdiff_t>(f);
        heard.samples.insert(heard.samples.end(), from,
                             from + static_cast<std::ptrdiff_t>(channels));
        heard.at.push_back(frame);
    }
    return heard;
}

// One channel of interleaved frames.
inline std::vector<float> channel_of(const std::vector<float>& frames, std::size_t channels,
                                     std::size_t channel) {
    std::vector<float> one;
    for (std::size_t i = channel; i < frames.size(); i += channels) one.push_back(frames[i]);
    return one;
}

}  // namespace quorvane::test
