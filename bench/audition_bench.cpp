// How soon audition starts and how soon a take's picture is there, for the default patch and the
// largest patch the panel allows. Needs an audio output (bench/audition_bench.sh starts the test
// sound server for it).

#include "analysis/take_overview.h"
#include "audition/audition_player.h"
#include "prepare/prepared_drone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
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
