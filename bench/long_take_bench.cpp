// A take past a WAV file's 4 GiB written through the take file's sink, as a long piece will be:
// 96 kHz stereo float for MINUTES (100 by default: 4.6 GB of samples), a sine on each side, the
// default card recorded with seed 1. No single take is that long (the render's plan refuses one),
// so the samples are made here. Prints the size and the time; check the file with ffprobe,
// `sox --i` and `quorvane-render --patch`, then delete it.
//
//     build/bench/long_take_bench /dev/shm/long.wav [MINUTES]

#include "patchcard/card_writer.h"
#include "params/param_set.h"
#include "take/wav_sink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace quorvane;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT [MINUTES]\n", argv[0]);
        return 2;
    }
    const double minutes = argc == 3 ? std::atof(argv[2]) : 100.0;
    constexpr std::int64_t rate = 96000;
    TakeFormat format;
    format.sample_rate = rate;
    format.total_samples = static_cast<std::int64_t>(minutes * 60 * rate);
    format.channels = 2;
    format.format = SampleFormat::float32;
    format.seed = 1;
    format.stereo_width = 100;

    try {
        const auto start = std::chrono::steady_clock::now();
        WavSink sink(argv[1], patchcard::patch_card_text(ParamSet{}));
        sink.begin(format);
        constexpr std::int64_t block_frames = 65536;
        std::vector<double> block(2 * block_frames);
        std::vector<std::byte> room(sink.ahead_bytes(block.size()));
        const double step = 2 * std::numbers::pi * 55.0 / rate;
        for (std::int64_t first = 0; first < format.total_samples; first += block_frames) {
            const std::int64_t n = std::min(block_frames, format.total_samples - first);
            for (std::int64_t i = 0; i < n; ++i) {
                const double phase = static_cast<double>(first + i) * step;
                block[2 * i] = 0.5 * std::sin(phase);
                block[2 * i + 1] = 0.5 * std::sin(1.01 * phase);
            }
            const std::span<const double> samples(block.data(), static_cast<std::size_t>(2 * n));
            sink.ahead(first, samples, room);
            sink.write(first, samples, room);
        }
        sink.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double bytes = static_cast<double>(format.total_samples) * 2 * 4;
        std::printf("%lld frames, %.0f bytes of samples (%.2f GiB) in %.1f s\n",
                    static_cast<long long>(format.total_samples), bytes, bytes / (1 << 30),
                    seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
