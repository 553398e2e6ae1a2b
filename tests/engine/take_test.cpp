/*
 * Checks that a rendered WAV carries its program version, seed and patch card without altering the
 * audio, and that a file without them is refused with a reason. It then tests the loudness meter
 * against signals whose levels can be worked out by hand, and against a second measurement of a
 * file the same flow wrote. In that flow one render feeds several sinks, and the summary and
 * loudness are joined into one result. The last test turns hand-made results of that kind into
 * report lines without rendering.
 */
#include "analysis/loudness.h"
#include "analysis/meter_sink.h"
#include "analysis/take_report.h"
#include "take/wav_sink.h"
#include "analysis/render_drone.h"
#include "support/scratch_folder.h"
#include "take/take_recipe.h"
#include "render_support.h"
#include "version.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::card_route;
using test::read_wav;
using test::ScratchFolder;
using test::short_patch;

// Spans several lines and holds quotes, so the exact comparisons below also show that newlines and
// quotes survive being stored.
const std::string card = "{\n  \"base_frequency\": 55\n}";

TEST(Take, RecordsVersionPatchAndSeedWhereLibsndfileReadsThem) {
    ScratchFolder dir;
    const std::string path = dir.file("take.wav");
    render_drone({short_patch(), 99, {}}, path, {}, card_route(card));

    // Zeroed because libsndfile wants the format field to be 0 before a file is opened for
    // reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Copied into std::string at once: the text belongs to the open file and must not be used
    // after sf_close.
    const std::string software = sf_get_string(file, SF_STR_SOFTWARE);
    const std::string comment = sf_get_string(file, SF_STR_COMMENT);
    sf_close(file);
    EXPECT_TRUE(software.starts_with("Quorvane " + std::string(program_version))) << software;
    EXPECT_EQ(comment, "seed: 99\n" + card);

    const TakeRecipe recipe = read_take_recipe(path);
    EXPECT_EQ(recipe.seed, 99u);
    EXPECT_EQ(recipe.patch_card, card);
    EXPECT_TRUE(recipe.checked);  // from the recipe chunk, with its check

    // The recipe stands ahead of the samples: the header alone gives it.
    const std::string bytes = testing_support::read_file(path);
    EXPECT_TRUE(looks_like_wav(bytes));
    // The 8 bytes are the chunk's four-letter id and its four-byte size, so the view stops right
    // before the first sample. The search takes the first "data" in the file, so the card's text
    // must not contain that word.
    const std::string_view header = std::string_view(bytes).substr(0, bytes.find("data") + 8);
    EXPECT_EQ(take_recipe_of_bytes(header).patch_card, card);
}

TEST(Take, RecordingTheRecipeChangesNoSample) {
    ScratchFolder dir;
    render_drone({short_patch(), 5, {}}, dir.file("plain.wav"), {}, card_route(""));
    render_drone({short_patch(), 5, {}}, dir.file("take.wav"), {}, card_route(card));
    const test::WavContents plain = read_wav(dir.file("plain.wav"));
    const test::WavContents take = read_wav(dir.file("take.wav"));
    // Pins the length first, since two empty reads would also compare equal.
    ASSERT_EQ(plain.samples.size(), 60000u);
    EXPECT_EQ(plain.samples, take.samples);
}

TEST(Take, FilesThatAreNoTakeAreRefusedWithTheReason) {
    ScratchFolder dir;
    // A WAV file from elsewhere: no recipe.
    SF_INFO info{};
    // For writing, libsndfile needs rate, channels and format filled in before sf_open.
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* other = sf_open(dir.file("other.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(other, nullptr);
    const std::vector<double> silence(800, 0.0);
    sf_write_double(other, silence.data(), 800);
    sf_close(other);
    // A RIFF WAVE header with no chunk libsndfile can use.
    constexpr char broken[] = "RIFF\x0c\0\0\0WAVEjunk";
    // The size comes from sizeof because the header holds zero bytes, at which a string length
    // would stop after 5 of the 16 bytes; the 1 taken off is the closing null. The temporary
    // stream closes at the end of this statement, so the file is complete before it is read.
    std::ofstream(dir.file("broken.wav"), std::ios::binary).write(broken, sizeof broken - 1);

    struct Case {
        std::string path;
        std::string says;
    };
    // Only the start of each message is compared, which leaves open what follows the colon.
    // Nothing here writes missing.wav.
    const std::vector<Case> cases = {
        {dir.file("other.wav"), "a WAV file without a Quorvane patch and seed"},
        {dir.file("broken.wav"), "cannot be read as a WAV file: "},
        {dir.file("missing.wav"), "cannot be read as a WAV file: "},
    };
    for (const Case& c : cases) {
        try {
            read_take_recipe(c.path);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.says)) << e.what();
        }
    }
}

// A 1 kHz sine with its peaks at -20 dBFS: a mean square of 0.005 (-23.01 dB) and the K-weighting's
// +0.69 dB at 1 kHz, less the 0.691 of the loudness formula, give -23.0 LUFS.
TEST(Loudness, SineOfOneKilohertzAtMinusTwentyDbfs) {
    constexpr std::int64_t rate = 48000;
    LoudnessMeter meter(rate);
    std::vector<double> block(4800);
    // A hundred blocks of 0.1 s. The phase comes from the absolute index, first + i, so the sine
    // runs on without a jump between blocks.
    for (std::int64_t first = 0; first < 10 * rate; first += 4800) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = 0.1 * std::sin(2 * std::numbers::pi * 1000 *
                                      static_cast<double>(first + static_cast<std::int64_t>(i)) /
                                      rate);
        meter.add(block);
    }
    const TakeLoudness loudness = meter.result();
    EXPECT_NEAR(loudness.integrated_lufs, -23.0, 0.05);
    // At 48 samples a cycle, sample 12 falls exactly on the crest of 0.1, hence the tight
    // tolerance.
    EXPECT_NEAR(loudness.sample_peak_dbfs, -20.0, 0.001);

    // Too low a rate for the loudness (the rates a card may hold): the peak is still measured.
    for (const std::int64_t low :
         {std::int64_t{1}, std::int64_t{16}, std::int64_t{1000}, min_loudness_rate - 1}) {
        LoudnessMeter slow(low);
        // Five seconds of a negative constant: the peak must come from the absolute value, 20 *
        // log10(0.5) = -6.0206.
        slow.add(std::vector<double>(static_cast<std::size_t>(low * 5), -0.5));
        // NaN means not measured, which the report words differently from the minus infinity of
        // silence.
        EXPECT_TRUE(std::isnan(slow.result().integrated_lufs)) << low;
        EXPECT_NEAR(slow.result().sample_peak_dbfs, -6.0206, 1e-4);
    }

    LoudnessMeter quiet(rate);
    quiet.add(std::vector<double>(rate, 0.0));
    EXPECT_TRUE(std::isinf(quiet.result().integrated_lufs) && quiet.result().integrated_lufs < 0);
    EXPECT_TRUE(std::isinf(quiet.result().sample_peak_dbfs));
}

TEST(Loudness, RenderTakeMeasuresWhatTheFileHolds) {
    ScratchFolder dir;
    const std::string path = dir.file("take.wav");
    std::int64_t seen = 0;
    test::BlockSink blocks([&](std::int64_t first, std::span<const double> samples) {
        // Blocks must arrive in order with no gap or overlap: each starts at the count of samples
        // already seen.
        EXPECT_EQ(first, seen);
        seen += static_cast<std::int64_t>(samples.size());
    });
    // The lowest rate the loudness is measured at: 480000 samples.
    const ParamSet patch = short_patch({{PatchKey::sample_rate_switch, "8000"}});
    WavSink file(path, card);
    MeterSink meter;
    TakeSink* const sinks[] = {&file, &meter, &blocks};
    // The braces matter: their initializers are evaluated left to right, so the render has
    // finished before the meter is asked for its loudness.
    const TakeResult take{run_take_flow({patch, 3, {}}, {}, sinks), meter.loudness()};
    EXPECT_EQ(seen, 480000);  // every sink sees every block
    EXPECT_EQ(take.summary.seed, 3u);
    EXPECT_TRUE(std::isfinite(take.loudness.integrated_lufs));

    const test::WavContents wav = read_wav(path);
    LoudnessMeter again(8000);
    again.add(wav.samples);
    // The meter sees the samples before their conversion to the file's 32-bit reals.
    EXPECT_NEAR(take.loudness.integrated_lufs, again.result().integrated_lufs, 1e-6);
    double peak = 0;
    for (double x : wav.samples) peak = std::max(peak, std::fabs(x));
    // Rounding to a 32-bit real shifts a level by about 5e-7 dB at most, well inside this
    // tolerance.
    EXPECT_NEAR(take.loudness.sample_peak_dbfs, 20 * std::log10(peak), 1e-5);
}

TEST(TakeReport, OneLineOfFacts) {
    struct Case {
        TakeResult take;
        std::string line;
    };
    // The values sit on edges: 3725 s is 1:02:05 with the 5 extra frames dropped, -9.96 rounds to
    // -10.0, and the longest seed is the largest 64-bit number. Mono cases leave out the trailing
    // stereo fields and take their defaults.
    const std::vector<Case> cases = {
        {{{42, 44100, 44100 * 120, SampleFormat::float32}, {-15.84, -0.36}},
         "drone.wav: 2:00, 44100 Hz, 32-bit float, seed 42, -15.8 LUFS, peak -0.4 dBFS"},
        {{{7, 96000, 96000 * 3725 + 5, SampleFormat::pcm24}, {-9.96, -1.04}},
         "drone.wav: 1:02:05, 96000 Hz, 24-bit PCM, seed 7, -10.0 LUFS, peak -1.0 dBFS"},
        {{{18446744073709551615u, 22050, 22050 * 59, SampleFormat::pcm16}, {-HUGE_VAL, -HUGE_VAL}},
         "drone.wav: 0:59, 22050 Hz, 16-bit PCM, seed 18446744073709551615, -inf LUFS, peak -inf "
         "dBFS"},
        {{{1, 10, 600, SampleFormat::float32}, {NAN, -3.0}},
         "drone.wav: 1:00, 10 Hz, 32-bit float, seed 1, LUFS not measured, peak -3.0 dBFS"},
        // A stereo take says how wide it is; its length counts frames.
        {{{5, 44100, 44100 * 120, SampleFormat::float32, 1.0, 2, 100}, {-14.2, -0.5}},
         "drone.wav: 2:00, 44100 Hz, 32-bit float, stereo 100 %, seed 5, -14.2 LUFS, peak -0.5 "
         "dBFS"},
        {{{5, 48000, 48000 * 61, SampleFormat::pcm16, 1.0, 2, 37.5}, {-20.0, -6.0}},
         "drone.wav: 1:01, 48000 Hz, 16-bit PCM, stereo 37.5 %, seed 5, -20.0 LUFS, peak -6.0 "
         "dBFS"},
    };
    for (const Case& c : cases) EXPECT_EQ(take_report_line("drone.wav", c.take), c.line);
}

}  // namespace
}  // namespace quorvane
