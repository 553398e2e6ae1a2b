// Stereo takes in their files: two interleaved channels in WAV (with the channel mask that names
// the sides) and FLAC, the width in the recipe, both sides measured; mono takes as they were.

#include "analysis/loudness.h"
#include "analysis/meter_sink.h"
#include "prepare/prepared_take.h"
#include "render_support.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "take/flac_output.h"
#include "take/flac_recipe.h"
#include "analysis/render_drone.h"
#include "take/take_file_sink.h"
#include "take/take_recipe.h"
#include "take/wav_output.h"

#include "base/error.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::card_route;
using test::ScratchFolder;
using test::short_patch;
using testing_support::read_file;

const std::string card = "{\n  \"base_frequency\": 55\n}";

// A recipe changed on purpose and given the check that fits it again, as a program that knows the
// layout would write it: what only the reader behind the check can refuse.
std::string resealed(const std::string& recipe) {
    const std::size_t at = recipe.find("check ");
    const std::size_t end = recipe.find('\n', at) + 1;
    const std::string without = recipe.substr(0, at) + recipe.substr(end);
    const auto crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(without.data()),
                             static_cast<uInt>(without.size()));
    char check[9];
    std::snprintf(check, sizeof check, "%08lx", static_cast<unsigned long>(crc));
    return recipe.substr(0, at) + "check " + check + "\n" + recipe.substr(end);
}

std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const Error& e) {
        return e.what();
    }
    return "(read)";
}

// The width goes into the recipe after the ends and comes back as it went in; a mono take's
// recipe is the one it always was, without a stereo line.
TEST(StereoRecipe, RoundTripsOverWidthsAndEnds) {
    const TakeEnds ends_rows[] = {{}, {2.5, 0, 0}, {1, 10, 3}};
    const struct {
        double width;
        const char* line;  // what the recipe says of it
    } widths[] = {{0, ""}, {37.5, "stereo 37.5\n"}, {100, "stereo 100\n"}};
    for (const TakeEnds& ends : ends_rows) {
        for (const auto& w : widths) {
            SCOPED_TRACE(std::string(take_ends_recipe_lines(ends)) + "width " +
                         std::to_string(w.width));
            const std::string text = recipe_chunk_text(card, 42, ends, w.width);
            EXPECT_NE(text.find("\nseed 42\n" + take_ends_recipe_lines(ends) + w.line + "card " +
                                std::to_string(card.size()) + "\ncheck "),
                      std::string::npos)
                << text;
            if (w.width == 0) {
                EXPECT_EQ(text, recipe_chunk_text(card, 42, ends));
            }
            const TakeRecipe recipe = take_recipe_of_text(text);
            EXPECT_EQ(recipe.stereo_width, w.width);
            EXPECT_EQ(recipe.ends, ends);
            EXPECT_EQ(recipe.seed, 42u);
            EXPECT_EQ(recipe.patch_card, card);
            EXPECT_TRUE(recipe.checked);
        }
    }
}

// A stereo line the writer never makes is malformed, as any other line would be, even when its
// check fits.
TEST(StereoRecipe, MalformedWidthsAreRefusedAsAltered) {
    const std::string stereo = recipe_chunk_text(card, 42, {0, 10, 0}, 50);
    const auto with_line = [&](const std::string& line) {
        std::string text = stereo;
        text.replace(text.find("stereo 50\n"), 10, line);
        return resealed(text);
    };
    const std::string no_number =
        "its recorded patch or seed was altered (a stereo width that is no number from 0 to 100)";
    const struct {
        std::string text;
        std::string says;
    } rows[] = {
        {recipe_chunk_text(card, 42, {}, 150), no_number},
        {recipe_chunk_text(card, 42, {}, HUGE_VAL), no_number},
        {with_line("stereo -3\n"), no_number},
        {with_line("stereo nan\n"), no_number},
        {with_line("stereo 50 %\n"), no_number},
        {with_line("stereo \n"), no_number},
        {with_line("stereo\n"), no_number},
        {with_line("stereo 0x10\n"), no_number},
        {with_line("stereo 50\nstereo 50\n"),
         "its recorded patch or seed was altered (a stereo width given twice)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(refusal([&] { take_recipe_of_text(row.text); }), row.says) << row.text;
    // What the check vouches for, at the edges of the range, loads.
    EXPECT_EQ(take_recipe_of_text(with_line("stereo 0\n")).stereo_width, 0.0);
    EXPECT_EQ(take_recipe_of_text(with_line("stereo 1e-3\n")).stereo_width, 0.001);
    EXPECT_EQ(take_recipe_of_text(with_line("stereo 100\n")).stereo_width, 100.0);
}

// The fields of a WAV file's "fmt " chunk that tell its channels.
struct WavFormat {
    unsigned tag = 0;       // 1 PCM, 3 float, 0xFFFE extensible
    unsigned channels = 0;
    unsigned block_align = 0;
    unsigned sub_format = 0;  // extensible: the first two bytes of its GUID (1 PCM, 3 float)
    std::uint32_t channel_mask = 0;
};

unsigned le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

WavFormat wav_format(const std::string& bytes) {
    WavFormat f;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = le32(bytes, at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            f.tag = le16(bytes, at + 8);
            f.channels = le16(bytes, at + 10);
            f.block_align = le16(bytes, at + 20);
            if (f.tag == 0xFFFE && size >= 40) {
                f.channel_mask = le32(bytes, at + 28);
                f.sub_format = le16(bytes, at + 32);
            }
            return f;
        }
        at += 8 + size + (size & 1);
    }
    return f;
}

// What ffprobe says of the file's one stream: "channels=2\nchannel_layout=stereo\n".
std::string probed_channels(const std::filesystem::path& path) {
    const testing_support::ProgramOutcome o = testing_support::run_program(
        {"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=channels,channel_layout",
         "-of", "default=noprint_wrappers=1", path.filename().string()},
        path.parent_path());
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
}

// What mediainfo says of the file's audio: "2 L R".
std::string mediainfo_channels(const std::filesystem::path& path) {
    const testing_support::ProgramOutcome o = testing_support::run_program(
        {"/usr/bin/mediainfo", "--Inform=Audio;%Channel(s)% %ChannelLayout%",
         path.filename().string()},
        path.parent_path());
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
}

// A file as libsndfile reads it: its format and channels, and its samples as 32-bit words (a
// 16-bit sample in the top 16 bits, a 24-bit one in the top 24) or, for a float file, as floats.
struct Decoded {
    SF_INFO info{};
    std::vector<int> words;
    std::vector<float> reals;
};

Decoded decoded(const std::string& path) {
    Decoded d;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &d.info);
    if (file == nullptr) return d;
    const auto n = static_cast<std::size_t>(d.info.frames * d.info.channels);
    if ((d.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
        d.reals.resize(n);
        d.reals.resize(static_cast<std::size_t>(
            sf_read_float(file, d.reals.data(), static_cast<sf_count_t>(n))));
    } else {
        d.words.resize(n);
        d.words.resize(static_cast<std::size_t>(
            sf_read_int(file, d.words.data(), static_cast<sf_count_t>(n))));
    }
    sf_close(file);
    return d;
}

// A stereo take, WAV or FLAC, in every sample format, holds the take's own frames, converted as a
// mono take's samples are; its recipe gives the width back. A mono take is the plain one-channel
// file it always was.
TEST(StereoFile, HoldsTheTakesFramesInEveryFormat) {
    const bool have_ffprobe = std::filesystem::exists("/usr/bin/ffprobe");
    const bool have_mediainfo = std::filesystem::exists("/usr/bin/mediainfo");
    const struct {
        const char* bit_depth;
        SampleFormat format;
    } depths[] = {
        {"16", SampleFormat::pcm16},
        {"24", SampleFormat::pcm24},
        {"36", SampleFormat::float32},
        {"12", SampleFormat::pcm16},  // crushed, in a 16-bit file
    };
    for (const auto& depth : depths) {
        // Layers to spread, a fade and a loop: ends that must act on both sides alike.
        const ParamSet patch = short_patch({{PatchKey::bit_depth, depth.bit_depth},
                                            {PatchKey::sample_rate_switch, "8000"},
                                            {PatchKey::num_layers, 3}});
        for (const double width : {0.0, 37.5, 100.0}) {
            const Take wanted{patch, 7, {1.5, 0, 2}, width};
            const PreparedTake take = prepare_take(wanted);
            const int channels = width > 0 ? 2 : 1;
            ASSERT_EQ(take.channels(), channels);
            std::vector<double> frames(static_cast<std::size_t>(take.total_samples() * channels));
            take_samples(take, 0, frames);

            for (const char* name : {"take.wav", "take.flac"}) {
                SCOPED_TRACE(std::string(name) + ", " + depth.bit_depth + " bits, width " +
                             std::to_string(width));
                ScratchFolder dir;
                const std::string path = dir.file(name);
                const RenderSummary summary =
                    render_drone(wanted, path, {}, card_route(card)).summary;
                EXPECT_EQ(summary.channels, channels);
                EXPECT_EQ(summary.total_samples, take.total_samples());  // frames

                const bool flac = take_container_for(path) == TakeContainer::flac;
                const SampleFormat held =
                    file_sample_format(take_container_for(path), depth.format);
                const int subtype = held == SampleFormat::float32 ? SF_FORMAT_FLOAT
                                    : held == SampleFormat::pcm24 ? SF_FORMAT_PCM_24
                                                                  : SF_FORMAT_PCM_16;
                const int container = flac ? SF_FORMAT_FLAC
                                      : channels == 2 ? SF_FORMAT_WAVEX
                                                      : SF_FORMAT_WAV;
                const Decoded d = decoded(path);
                EXPECT_EQ(d.info.format, container | subtype);
                EXPECT_EQ(d.info.channels, channels);
                EXPECT_EQ(d.info.frames, take.total_samples());
                std::size_t differing = 0;
                if (held == SampleFormat::float32) {
                    ASSERT_EQ(d.reals.size(), frames.size());
                    for (std::size_t i = 0; i < frames.size(); ++i)
                        differing += d.reals[i] != static_cast<float>(frames[i]);
                } else {
                    // x * 0x7FFF or x * 0x7FFFFF to nearest, halves to even, as in mono.
                    const int bits = held == SampleFormat::pcm24 ? 24 : 16;
                    const double scale = std::ldexp(1.0, bits - 1) - 1;
                    ASSERT_EQ(d.words.size(), frames.size());
                    for (std::size_t i = 0; i < frames.size(); ++i)
                        differing += d.words[i] !=
                                     static_cast<int>(std::nearbyint(frames[i] * scale)) *
                                         (1 << (32 - bits));
                }
                EXPECT_EQ(differing, 0u);

                const TakeRecipe recipe =
                    flac ? read_flac_take_recipe(path) : read_take_recipe(path);
                EXPECT_EQ(recipe.stereo_width, width);
                EXPECT_EQ(recipe.ends, wanted.ends);
                EXPECT_EQ(recipe.patch_card, card);

                const std::string bytes = read_file(path);
                if (!flac) {
                    // As a pipe gives it: the header alone, up to the samples.
                    const std::string header = bytes.substr(0, bytes.find("data") + 8);
                    EXPECT_EQ(take_recipe_of_bytes(header).stereo_width, width);
                }
                EXPECT_EQ(bytes.find("\nstereo ") != std::string::npos, width > 0);
                if (!flac) {
                    // Mono: WAVE_FORMAT_PCM or _IEEE_FLOAT as ever. Stereo: extensible, with
                    // front left | front right for its channels.
                    const WavFormat f = wav_format(bytes);
                    const unsigned code = held == SampleFormat::float32 ? 3 : 1;
                    EXPECT_EQ(f.tag, channels == 2 ? 0xFFFEu : code);
                    EXPECT_EQ(f.channels, static_cast<unsigned>(channels));
                    EXPECT_EQ(f.block_align,
                              static_cast<unsigned>(channels) * bytes_per_sample(held));
                    if (channels == 2) {
                        EXPECT_EQ(f.channel_mask, 0x3u);
                        EXPECT_EQ(f.sub_format, code);
                    }
                }
                if (have_ffprobe && channels == 2) {
                    EXPECT_EQ(probed_channels(path), "channels=2\nchannel_layout=stereo\n");
                }
                if (have_mediainfo && channels == 2) {
                    EXPECT_EQ(mediainfo_channels(path), "2 L R\n");
                }
            }
        }
    }
}

// However the work is split, a stereo file is the same to the byte.
TEST(StereoFile, SameBytesWhateverTheBlocksAndThreads) {
    const ParamSet patch = short_patch({{PatchKey::bit_depth, "24"}, {PatchKey::num_layers, 4}});
    for (const char* name : {"take.wav", "take.flac"}) {
        SCOPED_TRACE(name);
        ScratchFolder dir;
        const Take take{patch, 3, {}, 80};
        render_drone(take, dir.file(name), {}, card_route(card));
        const std::string whole = read_file(dir.file(name));
        for (const test::WorkSplit split : test::work_splits) {
            render_drone(take, dir.file(std::string("split.") + name),
                         test::work(split.threads, split.block), card_route(card));
            EXPECT_TRUE(read_file(dir.file(std::string("split.") + name)) == whole)
                << split.threads << " threads, blocks of " << split.block;
        }
    }
}

// A file whose channels are not the ones its recipe makes was altered: refused with the reason,
// from a WAV or FLAC file, on disk or in memory.
TEST(StereoFile, ChannelsThatDisagreeWithTheRecipeAreRefused) {
    const std::vector<double> frames(2000, 0.25);
    const auto wav = [&](const std::string& path, int channels, double width) {
        WavOutput out(path, 1000, SampleFormat::pcm16, channels);
        out.record_recipe(card, 9, {}, width);
        out.write(frames);
        out.commit();
    };
    const auto flac = [&](const std::string& path, int channels, double width) {
        FlacOutput out(path, 1000, SampleFormat::pcm16, 2000 / channels, channels);
        out.record_recipe(card, 9, {}, width);
        std::vector<std::int32_t> words(frames.size());
        out.encode(frames, reinterpret_cast<std::byte*>(words.data()));
        out.write_encoded(words.data(), words.size());
        out.commit();
    };
    const std::string altered = "its recorded patch or seed was altered (";
    const struct {
        int channels;
        double width;
        std::string says;  // empty: loads
    } rows[] = {
        {2, 50, ""},
        {1, 0, ""},
        {1, 50, altered + "its recipe is of a stereo take, and the file holds one channel)"},
        {2, 0, altered + "its recipe is of a mono take, and the file holds 2 channels)"},
    };
    for (const auto& row : rows) {
        for (const bool is_flac : {false, true}) {
            SCOPED_TRACE(std::to_string(row.channels) + " channels, width " +
                         std::to_string(row.width) + (is_flac ? ", FLAC" : ", WAV"));
            ScratchFolder dir;
            const std::string path = dir.file(is_flac ? "t.flac" : "t.wav");
            if (is_flac)
                flac(path, row.channels, row.width);
            else
                wav(path, row.channels, row.width);
            const std::string bytes = read_file(path);
            const auto on_disk = [&] {
                return is_flac ? read_flac_take_recipe(path) : read_take_recipe(path);
            };
            const auto in_memory = [&] {
                return is_flac ? flac_take_recipe_of_bytes(bytes) : take_recipe_of_bytes(bytes);
            };
            if (row.says.empty()) {
                EXPECT_EQ(on_disk().stereo_width, row.width);
                EXPECT_EQ(in_memory().stereo_width, row.width);
            } else {
                EXPECT_EQ(refusal([&] { on_disk(); }), row.says);
                EXPECT_EQ(refusal([&] { in_memory(); }), row.says);
            }
        }
    }
}

// Both sides are measured: libebur128 sums the power of left and right, each weighted 1, and the
// peak is the larger side's. A 1 kHz sine at -20 dBFS on one side is -23.0 LUFS, as in mono.
TEST(StereoLoudness, BothSidesCount) {
    constexpr std::int64_t rate = 48000;
    const struct {
        double left, right;  // the sines' peaks
        double lufs, peak_dbfs;
    } rows[] = {
        {0.1, 0, -23.0, -20.0},
        {0, 0.1, -23.0, -20.0},
        {0.1, 0.1, -19.99, -20.0},
        {0.1, 0.2, -16.02, -13.98},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.left) + " | " + std::to_string(row.right));
        LoudnessMeter meter(rate, 2);
        std::vector<double> block(2 * 4800);
        for (std::int64_t first = 0; first < 10 * rate; first += 4800) {
            for (std::size_t i = 0; i < block.size() / 2; ++i) {
                const auto n = static_cast<double>(first + static_cast<std::int64_t>(i));
                const double s = std::sin(2 * std::numbers::pi * 1000 * n / rate);
                block[2 * i] = row.left * s;
                block[2 * i + 1] = row.right * s;
            }
            meter.add(block);
        }
        const TakeLoudness loudness = meter.result();
        EXPECT_NEAR(loudness.integrated_lufs, row.lufs, 0.05);
        EXPECT_NEAR(loudness.sample_peak_dbfs, row.peak_dbfs, 0.01);
    }
}

// The meter beside a stereo take's file measures what the file holds, both sides of it.
TEST(StereoLoudness, MeterSinkMeasuresWhatTheFileHolds) {
    ScratchFolder dir;
    const std::string path = dir.file("take.wav");
    const ParamSet patch = short_patch({{PatchKey::sample_rate_switch, "8000"},
                                        {PatchKey::num_layers, 6},
                                        {PatchKey::layer_amp, 10}});
    TakeFileSink file(path, card);
    MeterSink meter;
    TakeSink* const sinks[] = {&file, &meter};
    run_take_flow({patch, 3, {}, 100}, {}, sinks);
    const TakeLoudness measured = meter.loudness();

    const test::WavContents wav = test::read_wav(path);
    ASSERT_EQ(wav.info.channels, 2);
    LoudnessMeter again(8000, 2);
    again.add(wav.samples);
    EXPECT_TRUE(std::isfinite(measured.integrated_lufs));
    // The meter sees the samples before their conversion to the file's 32-bit reals.
    EXPECT_NEAR(measured.integrated_lufs, again.result().integrated_lufs, 1e-6);
    double peak = 0;
    for (double x : wav.samples) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(measured.sample_peak_dbfs, 20 * std::log10(peak), 1e-5);
}

// Two channels hold twice the bytes: a take whose mono file fits a WAV file but whose stereo file
// would not is refused before any work, and leaves no file.
TEST(StereoFile, TheLongestStereoTakeHoldsHalfTheFrames) {
    // 60 s at 10 MHz in 32-bit floats: 2.4 GB in mono, 4.8 GB in stereo.
    const ParamSet patch = short_patch({{PatchKey::sample_rate_switch, "10000000"}});
    ScratchFolder dir;
    const Take take{patch, std::nullopt, {}, 100};
    const std::string says = refusal([&] { render_drone(take, dir.file("t.wav")); });
    EXPECT_NE(says.find("too long for a WAV file"), std::string::npos) << says;
    EXPECT_NE(says.find("5 GiB"), std::string::npos) << says;
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A piece's recipe: its chain and join before the card line, a line for each later part after
// it, the cards one after another; it comes back as it went in, and a take alone keeps the
// recipe it always had.
TEST(PieceRecipe, RoundTripsAndRefusesWhatTheWriterNeverMakes) {
    const std::string later = "{\n  \"base_frequency\": 110\n}";
    RecordedPiece piece;
    piece.chain = 3;
    piece.then = {RecordedPart{later, 2}, RecordedPart{card, 1}};
    piece.join_seconds = 7.5;
    const std::string text = recipe_chunk_text(card, 42, {1, 2, 0}, 40, piece);
    EXPECT_NE(text.find("\nseed 42\nfade_in 1\nfade_out 2\nstereo 40\nchain 3\njoin 7.5\ncard " +
                        std::to_string(card.size()) + "\nthen 2 " +
                        std::to_string(later.size()) + "\nthen 1 " +
                        std::to_string(card.size()) + "\ncheck "),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\n\n" + card + later + card)) << text;
    const TakeRecipe recipe = take_recipe_of_text(text);
    EXPECT_EQ(recipe.piece, piece);
    EXPECT_EQ(recipe.patch_card, card);
    EXPECT_EQ(recipe.stereo_width, 40.0);
    EXPECT_EQ(recipe_chunk_text(card, 42, {}, 0, RecordedPiece{}), recipe_chunk_text(card, 42));
    EXPECT_EQ(take_recipe_of_text(recipe_chunk_text(card, 42)).piece, RecordedPiece{});

    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return resealed(changed);
    };
    const std::string altered = "its recorded patch or seed was altered (";
    const std::string then_line = "then 2 " + std::to_string(later.size()) + "\n";
    const struct {
        std::string text;
        std::string says;
    } rows[] = {
        {with("chain 3\n", ""), "a piece without its chain or join)"},
        {with("join 7.5\n", ""), "a piece without its chain or join)"},
        {with("chain 3\njoin 7.5\n", ""), "a piece without its chain or join)"},
        {with("chain 3\n", "chain 0\n"), "a chain that is no count of takes)"},
        {with("chain 3\n", "chain 3\nchain 3\n"), "two chains)"},
        {with("join 7.5\n", "join 0\n"), "a join that is no time in seconds)"},
        {with("join 7.5\n", "join -1\n"), "a join that is no time in seconds)"},
        {with(then_line, "then 2\n"), "a later part that is no count and card length)"},
        {with(then_line, "then 0 " + std::to_string(later.size()) + "\n"),
         "a later part that is no count and card length)"},
        {with(then_line, "then 2 " + std::to_string(later.size() + 1) + "\n"),
         "the card is cut short)"},
        {with(then_line, ""), "bytes after the card)"},
        {with("chain 3\n", "chain 1\n"), "(read)"},  // one take, then later parts: a piece still
    };
    for (const auto& row : rows) {
        const std::string says = refusal([&] { take_recipe_of_text(row.text); });
        EXPECT_EQ(says, row.says == "(read)" ? row.says : altered + row.says) << row.text;
    }
    // A piece of one take only is no piece the writer makes.
    std::string lone = recipe_chunk_text(card, 42, {}, 0, piece);
    lone.replace(lone.find("chain 3\n"), 8, "chain 1\n");
    const std::size_t then_at = lone.find("then 2 ");
    lone.erase(then_at, lone.find("check ") - then_at);
    lone.erase(lone.size() - later.size() - card.size());
    EXPECT_EQ(refusal([&] { take_recipe_of_text(resealed(lone)); }), altered + "a piece of one take)");
    // A damaged piece, check left as it was, is told as an alteration.
    std::string damaged = text;
    damaged[damaged.find("then 2") + 5] = '3';
    EXPECT_EQ(refusal([&] { take_recipe_of_text(damaged); }), altered + "its check does not match)");
}

// A piece's take file, WAV and FLAC, records the cards the route gave for its later parts.
TEST(PieceRecipe, TheFileRecordsEachLaterPartsCard) {
    ScratchFolder folder;
    Take take{short_patch(), 6};
    take.piece.chain = 2;
    take.piece.then.push_back(PiecePart{short_patch({{PatchKey::base_frequency, 110}}), 1});
    take.piece.join_seconds = 3;
    const std::string later = "{\"later\": 1}";
    for (const char* name : {"p.wav", "p.flac"}) {
        FileRoute route = card_route(card);
        route.later_cards = {later};
        render_drone(take, folder.file(name), {}, route);
        const TakeRecipe recipe = std::string(name).ends_with(".flac")
                                      ? read_flac_take_recipe(folder.file(name))
                                      : read_take_recipe(folder.file(name));
        EXPECT_EQ(recipe.piece.chain, 2) << name;
        ASSERT_EQ(recipe.piece.then.size(), 1u) << name;
        EXPECT_EQ(recipe.piece.then[0], (RecordedPart{later, 1})) << name;
        EXPECT_EQ(recipe.piece.join_seconds, 3.0) << name;
        route.later_cards.clear();
        EXPECT_NE(refusal([&] { render_drone(take, folder.file(name), {}, route); })
                      .find("the piece has 1 later parts, but its file was given 0 cards"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace quorvane
