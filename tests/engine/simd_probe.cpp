// Writes the name of the kernel path in use, a line, and then every sample of a few patches (mono
// and stereo) that use every stage (as the file would get them, before its conversion) as raw 64-bit reals, to
// standard output. The test of the paths runs it once per QUORVANE_SIMD value and compares.
#include "kernels/simd_path.h"
#include "base/error.h"
#include "prepare/prepared_drone.h"
#include "prepare/prepared_take.h"
#include "render_support.h"

#include <cstdio>
#include <vector>

int main() {
    using namespace quorvane;
    try {
        const ParamSet patches[] = {
            // Long phases (20 kHz for 20 minutes at HALF), every draw and damage stage.
            test::short_patch({{PatchKey::duration_minutes, 10},
                               {PatchKey::tape_speed_switch, "HALF"},
                               {PatchKey::base_frequency, 20000},
                               {PatchKey::num_layers, 5},
                               {PatchKey::layer_detune, 10},
                               {PatchKey::random_drift, 10},
                               {PatchKey::osc_rate_switch, "HIGH"},
                               {PatchKey::glitch_chance, 10},
                               {PatchKey::glitch_amount, 10},
                               {PatchKey::saturation, 3},
                               {PatchKey::bit_depth, "12"},
                               {PatchKey::dropouts, 5}}),
            // Loud layers: the peak limit acts.
            test::short_patch({{PatchKey::num_layers, 5},
                               {PatchKey::layer_amp, 10},
                               {PatchKey::fm_rate_switch, "LOW"}}),
        };
        // Stereo takes: the default patch's first minute at full width, and every stage at half
        // width with a loop and fades.
        struct StereoTake {
            ParamSet patch;
            double width;
            TakeEnds ends;
        };
        const StereoTake stereo[] = {
            {test::short_patch({{PatchKey::sample_rate_switch, ParamSet()[PatchKey::sample_rate_switch]}}),
             100, {}},
            {patches[0], 50, TakeEnds{1, 2, 3}},
        };
        std::printf("%s\n", simd_path().name);
        for (const ParamSet& patch : patches) {
            const PreparedDrone drone = prepare_drone({patch, 4242, {}});
            std::vector<double> block(10000);
            for (std::int64_t first = 0; first < drone.plan().total_samples;
                 first += static_cast<std::int64_t>(block.size())) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::int64_t>(10000, drone.plan().total_samples - first));
                drone_samples(drone, first, std::span(block).first(n));
                std::fwrite(block.data(), sizeof(double), n, stdout);
            }
        }
        for (const StereoTake& t : stereo) {
            const PreparedTake take = prepare_take(Take{t.patch, 5, t.ends, t.width});
            std::vector<double> block(20000);
            for (std::int64_t first = 0; first < take.total_samples(); first += 10000) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::int64_t>(10000, take.total_samples() - first));
                take_samples(take, first, std::span(block).first(2 * n));
                std::fwrite(block.data(), sizeof(double), 2 * n, stdout);
            }
        }
        return 0;
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
