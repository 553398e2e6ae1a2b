#pragma once

#include <array>
#include <cstdint>

namespace quorvane {

// The random draws of one render, made by a counter-based generator (Philox 4x32-10): every draw is
// a pure function of the render's seed, its stream and its position, so any block of the signal can
// make its own draws independently and in any order, and the result never depends on how the work
// is split. Each kind of draw has a stream of its own; within a stream the position counts the
// draws in the order a single sequential generator would make them.
enum class DrawStream : std::uint32_t {
    wander_normals = 1,  // four standard normals per counter: normals 4c to 4c + 3
    layers = 2,          // counter = layer index: its detune, then its starting phase
    glitch_select = 3,   // four selection uniforms per counter, one per 1024 samples of a run
    glitch_values = 4,   // two glitch values per counter: glitches 2c and 2c + 1
    dropouts = 5,        // counter = dropout index: its start, then its drawn length
    stereo_field = 6,    // counter 0: which side the first layer takes
    piece_takes = 7,     // counter = take index in a piece: that take's seed
};

using DrawWords = std::array<std::uint32_t, 4>;

// The four random 32-bit words at (stream, counter) for `seed`.
DrawWords draw_words(std::uint64_t seed, DrawStream stream, std::uint64_t counter);

// A uniform real in [0, 1) with 53 random bits, from two words.
inline double unit_real(std::uint32_t lo, std::uint32_t hi) {
    const std::uint64_t bits = (std::uint64_t{hi} << 32) | lo;
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// 24-bit uniform 32-bit reals from one word, in [0, 1) and in (0, 1].
inline float unit_float(std::uint32_t w) {
    return static_cast<float>(w >> 8) * 0x1.0p-24f;
}
inline float unit_float_open_below(std::uint32_t w) {
    return static_cast<float>((w >> 8) + 1) * 0x1.0p-24f;
}

// A uniform whole number in [0, n) from two words (n > 0). The multiply-shift map is biased by
// less than n / 2^64, far below anything audible or measurable here.
inline std::uint64_t uniform_below(std::uint32_t lo, std::uint32_t hi, std::uint64_t n) {
    const std::uint64_t bits = (std::uint64_t{hi} << 32) | lo;
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(bits) * n) >> 64);
}

}  // namespace quorvane
