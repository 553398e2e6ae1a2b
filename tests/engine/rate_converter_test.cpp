// The preview's resampler: a stream of blocks of any size gives the same frames, as many as the
// rates say, in time with the frames that went in, each channel kept to itself.

#include "take/rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quorvane {
namespace {

// `frames` frames of `channels` channels: a sine of `hz` on the left, and on the right (when
// there is one) silence.
std::vector<double> sine_left(std::int64_t rate, std::size_t frames, int channels, double hz) {
    std::vector<double> samples(frames * static_cast<std::size_t>(channels), 0.0);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i * static_cast<std::size_t>(channels)] =
            0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) /
                           static_cast<double>(rate));
    return samples;
}

// What the converter makes of `in`, handed over in blocks of `block` frames.
std::vector<double> converted(std::int64_t from, std::int64_t to, int channels,
                              const std::vector<double>& in, std::size_t block) {
    RateConverter converter(from, to, channels);
    std::vector<double> out;
    const auto keep = [&](std::span<const double> frames) {
        out.insert(out.end(), frames.begin(), frames.end());
    };
    const std::size_t step = block * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < in.size(); at += step)
        converter.convert(std::span(in).subspan(at, std::min(step, in.size() - at)), keep);
    converter.finish(keep);
    return out;
}

TEST(RateConverter, BlocksOfAnySizeGiveTheSameFrames) {
    const std::vector<double> in = sine_left(44100, 44100, 2, 997);
    const std::vector<double> whole = converted(44100, 48000, 2, in, in.size());
    for (const std::size_t block : {1u, 7u, 333u, 4096u, 65536u})
        EXPECT_TRUE(converted(44100, 48000, 2, in, block) == whole) << block;
}

// A second of a 1 kHz tone at each rate a take may have becomes a second of the same tone at the
// preview's rate, its phase where it was (the converter's delay taken out), and the silent side
// stays silent.
TEST(RateConverter, TheToneKeepsItsLengthAndTime) {
    const struct {
        std::int64_t from;
        std::int64_t to;
    } rows[] = {{44100, 48000}, {22050, 48000}, {96000, 48000}, {192000, 48000}, {8000, 48000},
                {1000, 48000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
        const double hz = row.from >= 8000 ? 1000 : 100;
        const std::vector<double> in =
            sine_left(row.from, static_cast<std::size_t>(row.from), 2, hz);
        const std::vector<double> out = converted(row.from, row.to, 2, in, 4096);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(2 * row.to));
        const std::vector<double> expected =
            sine_left(row.to, static_cast<std::size_t>(row.to), 2, hz);
        double left = 0;
        double right = 0;
        // Away from the ends, where the filter sees the silence beyond them.
        for (std::size_t i = static_cast<std::size_t>(row.to) / 10;
             i < static_cast<std::size_t>(row.to) * 9 / 10; ++i) {
            left = std::max(left, std::abs(out[2 * i] - expected[2 * i]));
            right = std::max(right, std::abs(out[2 * i + 1]));
        }
        EXPECT_LT(left, 1e-4);
        EXPECT_LT(right, 1e-9);
    }
}

}  // namespace
}  // namespace quorvane
