#pragma once

#include <cstdint>

namespace quorvane {

// The sample formats a take is written in.
enum class SampleFormat { float32, pcm24, pcm16 };

constexpr std::uint64_t bytes_per_sample(SampleFormat format) {
    switch (format) {
        case SampleFormat::float32:
            return 4;
        case SampleFormat::pcm24:
            return 3;
        case SampleFormat::pcm16:
            return 2;
    }
    return 4;
}

// The most sample data a single take can hold: a WAV file's sizes are 32-bit, and its header with
// the largest recipe (max_take_header_bytes, 40960) takes the rest. A file of more (a piece of
// many takes) is written as RF64, with 64-bit sizes (take/wav_output.h).
inline constexpr std::uint64_t max_take_data_bytes = 0xFFFFFFFFull - 40960;

}  // namespace quorvane
