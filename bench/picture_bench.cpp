// How soon the take window's picture of the largest take is whole: the waveform and the pitch
// curve as one thread makes them, and as the take window makes them, on every core. Both from a
// prepared take, as an audition has it.
//
// Usage: picture_bench   (cmake --build BUILD --target picture_bench; BUILD/bench/picture_bench)

#include "analysis/take_overview.h"
#include "analysis/take_picture.h"
#include "params/param_set.h"
#include "prepare/prepared_take.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace quorvane;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    ParamSet patch;
    patch.set(PatchKey::duration_minutes, 20);
    patch.set(PatchKey::tape_speed_switch, "HALF");
    patch.set(PatchKey::sample_rate_switch, "96000");
    patch.set(PatchKey::num_layers, 5);
    patch.set(PatchKey::saturation, 5);
    patch.set(PatchKey::bit_depth, "12");
    patch.set(PatchKey::dropouts, 5);
    const PreparedTake take = prepare_take(Take{patch, 7, {}, 0});
    const std::int64_t total = take.total_samples();

    auto start = std::chrono::steady_clock::now();
    WaveformOverview overview(total);
    std::vector<double> block(16384);
    for (std::int64_t first = 0; first < total; first += 16384) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(16384, total - first));
        take_samples(take, first, std::span(block.data(), n));
        overview.add(first, std::span<const double>(block.data(), n));
    }
    const double waveform = seconds_since(start);
    start = std::chrono::steady_clock::now();
    pitch_overview(take.drone(), total, nullptr, 1);
    const double pitch = seconds_since(start);

    start = std::chrono::steady_clock::now();
    TakePicture picture;
    picture.show_take(take);
    for (;;) {
        const TakePicture::Snapshot s = picture.snapshot();
        if (s.columns_done == overview.columns() && !s.pitch_hz.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double window = seconds_since(start);
    std::printf("largest take's picture, one thread: waveform %.3f s, pitch curve %.3f s\n",
                waveform, pitch);
    std::printf("largest take's picture, the take window's, every core: %.3f s\n", window);
    return 0;
}
