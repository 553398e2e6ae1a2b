// The plugin's cost on a host's audio thread and how soon a change is heard, at 48 kHz in
// 256-frame cycles, through lilv as a DAW runs it (tests/plugin/plugin_host.h), for the default
// patch and the largest the panel allows:
//  - the audio thread's time per second of audio over a minute of cycles (with the median, 99th
//    percentile and longest cycle against the cycle's 5.33 ms);
//  - the time from a control moved to the first sample of the new take in the output, with the
//    cycles paced at the audio's own speed as a live host runs them, and the worker's thread
//    preparing the take meanwhile: median and spread over several changes.
// Usage: plugin_bench [CHANGES]   (LV2_PATH is set to the build's bundle)
#include "plugin_host.h"

#include "prepare/prepared_take.h"
#include "take_value/take.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorvane::test::PluginHost;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t rate = 48000;
constexpr std::uint32_t block = 256;

struct Patch {
    const char* name;
    std::vector<std::pair<const char*, float>> ports;
    quorvane::Take take;  // what the ports ask for
};

quorvane::Take take_of(std::vector<std::pair<quorvane::PatchKey, quorvane::Value>> keys) {
    quorvane::Take take;
    take.seed = 1;
    for (auto& [key, value] : keys) take.params.set(key, value);
    take.params.set(quorvane::PatchKey::sample_rate_switch, quorvane::Value(std::to_string(rate)));
    return take;
}

std::vector<Patch> patches() {
    using quorvane::PatchKey;
    using quorvane::Value;
    return {
        {"default", {{"seed", 1}}, take_of({})},
        {"largest",
         {{"seed", 1}, {"duration_minutes", 20}, {"tape_speed_switch", 0}, {"num_layers", 5},
          {"saturation", 5}, {"bit_depth", 12}, {"dropouts", 5}},
         take_of({{PatchKey::duration_minutes, Value(std::int64_t{20})},
                  {PatchKey::tape_speed_switch, Value("HALF")},
                  {PatchKey::num_layers, Value(std::int64_t{5})},
                  {PatchKey::saturation, Value(std::int64_t{5})},
                  {PatchKey::bit_depth, Value("12")},
                  {PatchKey::dropouts, Value(std::int64_t{5})}})},
    };
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void set_ports(PluginHost& host, const Patch& patch) {
    for (const auto& [symbol, value] : patch.ports) host.control(symbol) = value;
    // The first take made in the first cycle; then the host is live.
    host.control("freewheel") = 1;
    std::vector<float> l, r;
    host.cycle(block, l, r);
    host.control("freewheel") = 0;
}

void audio_thread_cost(const Patch& patch) {
    PluginHost host(rate);
    set_ports(host, patch);
    std::vector<double> cycles;
    std::vector<float> l, r;
    const int count = static_cast<int>(60 * rate / block);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        l.clear();
        r.clear();
        host.cycle(block, l, r);
        const double us = std::chrono::duration<double, std::micro>(host.last_cycle_time).count();
        cycles.push_back(us);
        total += us;
    }
    const double budget = 1e6 * block / rate;
    std::printf("%-8s audio thread: %.2f ms per second of audio (%.2f %% of one core); a cycle: "
                "median %.1f us, 99th percentile %.1f us, longest %.1f us of %.0f us\n",
                patch.name, total / 1000 / 60, total / 1e6 / 60 * 100, percentile(cycles, 0.5),
                percentile(cycles, 0.99), *std::max_element(cycles.begin(), cycles.end()),
                budget);
}

void change_to_heard(const Patch& patch, int changes) {
    PluginHost host(rate);
    set_ports(host, patch);
    quorvane::Take take = patch.take;
    std::vector<double> seconds, in_cycles;
    std::vector<float> l, r;
    std::int64_t frame = block;  // set_ports played one cycle
    for (int c = 0; c < changes; ++c) {
        // The last change's crossfade over before the next.
        for (int i = 0; i < 8; ++i, frame += block) {
            l.clear();
            r.clear();
            host.cycle(block, l, r);
        }
        const quorvane::PreparedTake old_take = quorvane::prepare_take(take);
        const auto frequency = static_cast<std::int64_t>(55 + 5 * ((c + 1) % 2));
        take.params.set(quorvane::PatchKey::base_frequency, quorvane::Value(frequency));
        host.control("base_frequency") = static_cast<float>(frequency);
        const Clock::time_point moved = Clock::now();
        Clock::time_point deadline = moved;
        for (int cycle = 1;; ++cycle) {
            l.clear();
            r.clear();
            host.cycle(block, l, r);
            const auto channels = static_cast<std::size_t>(old_take.channels());
            std::vector<double> frames(block * channels);
            quorvane::take_samples(old_take, frame, frames);
            frame += block;
            bool changed = false;
            for (std::uint32_t i = 0; i < block && !changed; ++i)
                changed = l[i] != static_cast<float>(frames[i * channels]);
            if (changed) {
                seconds.push_back(std::chrono::duration<double>(Clock::now() - moved).count());
                in_cycles.push_back(cycle);
                break;
            }
            // A live host's next cycle comes when the audio before it has played.
            deadline += std::chrono::microseconds(1000000 * block / rate);
            std::this_thread::sleep_until(deadline);
        }
    }
    std::printf("%-8s change to heard: median %.1f ms (%.1f to %.1f ms over %d changes), median "
                "%.0f cycles of %u frames\n",
                patch.name, 1000 * percentile(seconds, 0.5),
                1000 * *std::min_element(seconds.begin(), seconds.end()),
                1000 * *std::max_element(seconds.begin(), seconds.end()), changes,
                percentile(in_cycles, 0.5), block);
}

}  // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::atoi(argv[1]) : 9;
    std::printf("The plugin at %lld Hz in %u-frame cycles, on %u processors\n",
                static_cast<long long>(rate), block, std::thread::hardware_concurrency());
    for (const Patch& patch : patches()) {
        audio_thread_cost(patch);
        change_to_heard(patch, changes);
    }
}
