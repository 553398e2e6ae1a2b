#pragma once

// The test sound server that scripts/test starts (a PulseAudio daemon with a null sink), a
// recording of what reaches that sink, and the server stopped, killed and started again.

#include <sndfile.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvane::test {

struct TestSink {
    std::string name;
    std::int64_t rate = 0;
    int channels = 1;  // what a recording of its monitor holds in a frame
};

// The null sink named by the test command, or nothing when the tests run without it.
inline std::optional<TestSink> test_sink() {
    const char* name = std::getenv("QUORVANE_TEST_SINK");
    const char* rate = std::getenv("QUORVANE_TEST_SINK_RATE");
    if (name == nullptr || rate == nullptr || *name == '\0') return std::nullopt;
    return TestSink{name, std::atoll(rate)};
}

// A program started with its standard output into a pipe, for a reader thread to follow: its
// process id (0 when it could not start) and the pipe's reading end. Its standard error goes to
// /dev/null with `quiet`.
struct PipedProgram {
    pid_t pid = 0;
    int fd = -1;
};

inline PipedProgram start_piped(std::vector<std::string> args, bool quiet = false) {
    PipedProgram program;
    int fds[2];
    if (::pipe(fds) != 0) return program;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&program.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        program.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    program.fd = fds[0];
    return program;
}

// Records the sink's monitor with parec, as 32-bit floats at the sink's rate and channels
// (interleaved), from construction until stop(). samples_so_far() counts what has arrived, for
// telling when something happened.
class MonitorRecording {
public:
    explicit MonitorRecording(const TestSink& sink) {
        const PipedProgram parec = start_piped(
            {"parec", "-d", sink.name + ".monitor", "--raw", "--format=float32le",
             "--channels=" + std::to_string(sink.channels), "--rate=" + std::to_string(sink.rate),
             "--latency-msec=5"});
        if (parec.fd < 0) return;
        pid_ = parec.pid;
        fd_ = parec.fd;
        reader_ = std::thread([this] { read_all(); });
    }
    ~MonitorRecording() { stop(); }

    std::size_t samples_so_far() const { return count_.load(); }
    // How many of them were sound (not exact zeros, which the null sink gives when nothing plays).
    std::size_t sounding_so_far() const { return sounding_.load(); }

    // Ends the recording and gives every sample it got.
    std::vector<float> stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    void read_all() {
        std::vector<char> bytes;
        char chunk[4096];
        while (true) {
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            const std::size_t whole = bytes.size() / sizeof(float);
            std::lock_guard lock(mutex_);
            const std::size_t old = samples_.size();
            samples_.resize(whole);
            std::memcpy(samples_.data() + old, bytes.data() + old * sizeof(float),
                        (whole - old) * sizeof(float));
            sounding_ += static_cast<std::size_t>(std::count_if(
                samples_.begin() + static_cast<std::ptrdiff_t>(old), samples_.end(),
                [](float x) { return x != 0.0f; }));
            count_ = whole;
        }
    }

    pid_t pid_ = 0;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<float> samples_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> sounding_{0};
};

// The running test server itself: its folder is PULSE_SERVER's, its process id in the pid file
// PulseAudio keeps there. Lets a test take the server away as a crash or a restart would, and
// bring it back.
class SoundServerControl {
public:
    // Nothing when PULSE_SERVER does not name a test server's socket.
    static std::optional<SoundServerControl> of_environment(std::string script) {
        const char* server = std::getenv("PULSE_SERVER");
        const std::string prefix = "unix:", suffix = "/native";
        if (server == nullptr) return std::nullopt;
        const std::string s = server;
        if (s.size() <= prefix.size() + suffix.size() || s.rfind(prefix, 0) != 0 ||
            s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
            return std::nullopt;
        return SoundServerControl(s.substr(prefix.size(), s.size() - prefix.size() - suffix.size()),
                                  std::move(script));
    }

    // Sends `signal` to the server and waits (up to 10 s) until its process has ended; false when
    // there was no server or it did not end.
    bool take_away(int signal) const {
        pid_t pid = 0;
        std::ifstream(folder_ + "/pulse/pid") >> pid;
        if (pid <= 0) return false;
        // A pidfd, not the pid, is watched: it tells the server's end without a poll loop, and it
        // is not fooled by a new process that gets the same id.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) return false;
        const bool ended = ::kill(pid, signal) == 0 && [fd] {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 10000) == 1;
        }();
        ::close(fd);
        return ended;
    }

    // Starts the server again in the same folder; true once it takes connections.
    bool bring_back() const {
        const std::string command = "'" + script_ + "' start '" + folder_ + "' >/dev/null";
        return std::system(command.c_str()) == 0;
    }

private:
    SoundServerControl(std::string folder, std::string script)
        : folder_(std::move(folder)), script_(std::move(script)) {}
    std::string folder_;
    std::string script_;
};

// A recording's sound: its samples other than exact zeros (a take without crush or dropouts has
// none past its first sample), each with its index in the recording. A stream that ran dry under
// a heavy load leaves a run of silence; counted as gaps, and left out of the sample comparison.
struct Heard {
    std::vector<float> samples;
    std::vector<std::size_t> at;
    std::size_t gaps = 0;  // runs of silence between sounding samples
};

inline Heard sounding(const std::vector<float>& recording) {
    Heard heard;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        if (recording[i] == 0.0f) continue;
        if (!heard.at.empty() && heard.at.back() + 1 != i) ++heard.gaps;
        heard.samples.push_back(recording[i]);
        heard.at.push_back(i);
    }
    return heard;
}

// Runs `attempt` (a recording, giving its Heard) again, up to three times in all, while its stream
// ran dry: a machine loaded by other work can starve any real-time stream now and then, and such
// a recording tells nothing about the samples. The caller checks that the last one has no gaps.
template <typename Attempt>
Heard heard_without_gaps(Attempt attempt) {
    Heard heard;
    for (int i = 0; i < 3; ++i) {
        heard = attempt();
        if (heard.gaps == 0) break;
        std::cout << "The stream ran dry " << heard.gaps << " times; recording again\n";
    }
    return heard;
}

// A WAV file's samples as 32-bit floats, as the file holds them; empty when it cannot be read.
inline std::vector<float> read_wav_floats(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples(file ? static_cast<std::size_t>(info.frames) : 0);
    if (file) {
        sf_read_float(file, samples.data(), info.frames);
        sf_close(file);
    }
    return samples;
}

// Where `part` lies in `whole`: the offset, among those from `from` to `to`, with the highest
// normalised cross-correlation over the first `window` samples of `part`.
inline std::int64_t best_offset(const std::vector<float>& whole, const std::vector<float>& part,
                                std::int64_t from, std::int64_t to, std::size_t window) {
    std::int64_t best = -1;
    double best_score = -2;
    window = std::min(window, part.size());
    double part_energy = 0;
    for (std::size_t i = 0; i < window; ++i) part_energy += double(part[i]) * part[i];
    for (std::int64_t off = std::max<std::int64_t>(0, from); off <= to; ++off) {
        if (off + static_cast<std::int64_t>(window) > static_cast<std::int64_t>(whole.size()))
            break;
        double dot = 0, energy = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double w = whole[static_cast<std::size_t>(off) + i];
            dot += w * part[i];
            energy += w * w;
        }
        const double score = dot / std::sqrt(energy * part_energy + 1e-300);
        if (score > best_score) {
            best_score = score;
            best = off;
        }
    }
    return best;
}

}  // namespace quorvane::test
