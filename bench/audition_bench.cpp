// How soon audition starts, how soon a knob turned while it plays is in the stream, and how soon a
// take's picture is there, for the default patch and the largest patch the panel allows. Needs an
// audio output (bench/audition_bench.sh starts the test sound server for it).

#include "analysis/take_overview.h"
#include "audition/audition_feeder.h"
#include "audition/audition_player.h"
#include "prepare/prepared_drone.h"
#include "prepare/prepared_take.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvane;

ParamSet largest_patch() {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 20);
    p.set(PatchKey::tape_speed_switch, "HALF");
    p.set(PatchKey::sample_rate_switch, "96000");
    p.set(PatchKey::num_layers, 5);
    p.set(PatchKey::saturation, 5);
    p.set(PatchKey::bit_depth, "12");
    p.set(PatchKey::dropouts, 5);
    return p;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds from play() until the sink has its first samples.
double start_seconds(const ParamSet& params) {
    audition::AuditionPlayer player;
    QElapsedTimer clock;
    bool started = false;
    QObject::connect(&player, &audition::AuditionPlayer::started, [&] { started = true; });
    clock.start();
    player.play(Take{params, 7, {}, 0}, 0);
    QEventLoop loop;
    while (!started && clock.elapsed() < 20000) {
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double seconds = clock.nsecsElapsed() * 1e-9;
    player.stop();
    return started ? seconds : -1;
}

// Seconds from each change() until the first frame of the changed take is due at a reader that
// takes the stream's frames at the take's own pace, a period at a time, as the sound server does
// (its own buffer comes on top): frame i is due (i - first) / rate after the first frame read.
// The take plays from 10 s, its base frequency changed `count` times to and fro.
std::vector<double> change_seconds(const ParamSet& params, int count) {
    using clock = std::chrono::steady_clock;
    ParamSet other = params;
    other.set(PatchKey::base_frequency, 110);
    const Take takes[] = {Take{params, 7, {}, 0}, Take{other, 7, {}, 0}};
    const PreparedTake prepared[] = {prepare_take(takes[0]), prepare_take(takes[1])};
    audition::AuditionFeeder feeder;
    feeder.play(takes[0], 10);
    const auto give_up = clock::now() + std::chrono::seconds(20);
    while (feeder.status().phase != audition::AuditionFeeder::Phase::playing &&
           clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::shared_ptr<audition::AuditionStream> stream = feeder.status().stream;
    if (!stream) return {};

    // Reads a period every period; the index of the first frame read that is not `playing`'s.
    constexpr std::size_t period = 256;
    const double rate = static_cast<double>(stream->rate);
    const auto start = clock::now();
    const auto after_start = [&](double seconds) {
        return start + std::chrono::duration_cast<clock::duration>(
                           std::chrono::duration<double>(seconds));
    };
    const std::int64_t first = stream->read_index();
    std::vector<float> got(period);
    std::vector<double> expected(period);
    std::int64_t periods = 0;
    const auto read_period = [&](const PreparedTake& playing) -> std::optional<std::int64_t> {
        std::this_thread::sleep_until(
            after_start(static_cast<double>(++periods * period) / rate));
        const std::int64_t at = stream->read_index();
        const std::size_t n = stream->ring.read(got.data(), period);
        const auto inside = static_cast<std::size_t>(std::clamp<std::int64_t>(
            playing.total_samples() - at, 0, static_cast<std::int64_t>(n)));
        take_samples(playing, at, std::span(expected).first(inside));
        for (std::size_t i = 0; i < inside; ++i)
            if (got[i] != static_cast<float>(expected[i])) return at + static_cast<std::int64_t>(i);
        return std::nullopt;
    };
    const auto due = [&](std::int64_t frame) {
        return after_start(static_cast<double>(frame - first) / rate);
    };
    const auto settle = [&](const PreparedTake& playing, double seconds) {
        for (auto until = clock::now() + std::chrono::duration<double>(seconds);
             clock::now() < until;)
            read_period(playing);
    };
    std::vector<double> delays;
    settle(prepared[0], 0.5);
    for (int i = 0; i < count; ++i) {
        const std::size_t from = static_cast<std::size_t>(i % 2), to = 1 - from;
        const auto changed = clock::now();
        feeder.change(takes[to]);
        std::optional<std::int64_t> frame;
        while (!(frame = read_period(prepared[from])) &&
               clock::now() < changed + std::chrono::seconds(20)) {
        }
        if (frame) delays.push_back(std::chrono::duration<double>(due(*frame) - changed).count());
        settle(prepared[to], 0.3);
    }
    feeder.stop();
    return delays;
}

template <typename F>
double seconds_of(F f) {
    QElapsedTimer clock;
    clock.start();
    f();
    return clock.nsecsElapsed() * 1e-9;
}

void report(const char* what, double seconds, double target) {
    std::printf("%-52s %8.3f s   target %5.2f s   ratio %.2f  %s\n", what, seconds, target,
                seconds / target, seconds <= target ? "met" : "MISSED");
}

void report_spread(const char* what, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    if (seconds.empty()) {
        std::printf("%-52s   not measured: the take did not play\n", what);
        return;
    }
    std::printf("%-52s %8.3f s   (%.3f to %.3f s)\n", what, median(seconds), seconds.front(),
                seconds.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!audition::AuditionPlayer::unavailable_reason().isEmpty()) {
        std::fprintf(stderr, "no audio output: %s\n",
                     audition::AuditionPlayer::unavailable_reason().toStdString().c_str());
        return 1;
    }
    start_seconds(ParamSet());  // the sound server's first connection is not what is measured
    std::vector<double> small, large;
    for (int i = 0; i < 5; ++i) small.push_back(start_seconds(ParamSet()));
    for (int i = 0; i < 3; ++i) large.push_back(start_seconds(largest_patch()));
    report("audition start, default patch (median of 5)", median(small), 0.3);
    report("audition start, largest patch (median of 3)", median(large), 1.5);
    // Mostly the changed take's preparation; then the block being made and what the ring holds
    // ahead of the reader.
    report_spread("change in the stream, default patch (median of 21)",
                  change_seconds(ParamSet(), 21));
    report_spread("change in the stream, largest patch (median of 7)",
                  change_seconds(largest_patch(), 7));

    // After a render the waveform is already made (from the render's blocks); the pitch curve
    // needs the take's whole-signal passes once more.
    const Take largest{largest_patch(), 7, {}, 0};
    const double pitch = seconds_of([&] {
        const PreparedDrone take = prepare_drone(largest);
        pitch_overview(take);
    });
    report("pitch curve of the largest take after its render", pitch, 1.0);
    // The waveform of an audition's take is made from the take's samples on one worker thread.
    const PreparedDrone take = prepare_drone(largest);
    const double waveform = seconds_of([&] {
        WaveformOverview overview(take.plan().total_samples);
        std::vector<double> block(65536);
        for (std::int64_t first = 0; first < take.plan().total_samples; first += 65536) {
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(65536, take.plan().total_samples - first));
            drone_samples(take, first, std::span(block.data(), n));
            overview.add(first, std::span<const double>(block.data(), n));
        }
    });
    std::printf("%-52s %8.3f s   (the take lasts %.0f s: %.0f times real time)\n",
                "waveform of the largest take, one thread", waveform,
                take.plan().duration_seconds, take.plan().duration_seconds / waveform);
    return 0;
}
