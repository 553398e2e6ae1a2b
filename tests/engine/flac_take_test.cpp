// FLAC takes: the samples a WAV take of the same depth holds, the recipe in the Vorbis comments,
// and no file unless the whole take was written.

#include "analysis/take_report.h"
#include "render_support.h"
#include "support/scratch_folder.h"
#include "take/flac_recipe.h"
#include "analysis/render_drone.h"
#include "take/take_file_sink.h"
#include "take/take_recipe.h"
#include "version.h"

#include "base/error.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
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

// A file as libsndfile decodes it: its format and its samples as 32-bit words (a 16-bit sample in
// the top 16 bits, a 24-bit one in the top 24), which are exact for every PCM depth.
struct Decoded {
    int format = 0;
    int rate = 0;
    std::vector<int> words;
};

Decoded decoded(const std::string& path) {
    Decoded d;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return d;
    d.format = info.format;
    d.rate = info.samplerate;
    d.words.resize(static_cast<std::size_t>(info.frames));
    d.words.resize(static_cast<std::size_t>(
        sf_read_int(file, d.words.data(), static_cast<sf_count_t>(d.words.size()))));
    sf_close(file);
    return d;
}

// The Vorbis comments as metaflac lists them: name, value.
std::multimap<std::string, std::string> vorbis_comments(const std::string& path) {
    std::multimap<std::string, std::string> found;
    FLAC__StreamMetadata* tags = nullptr;
    if (!FLAC__metadata_get_tags(path.c_str(), &tags)) return found;
    for (std::uint32_t i = 0; i < tags->data.vorbis_comment.num_comments; ++i) {
        const auto& entry = tags->data.vorbis_comment.comments[i];
        const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
        const std::size_t equals = text.find('=');
        found.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    FLAC__metadata_object_delete(tags);
    return found;
}

// The FLAC take holds what the WAV take of its patch holds, sample for sample; a float patch,
// which FLAC cannot hold, as the 24-bit WAV file would round it. However the work is split, the
// file is the same to the byte.
TEST(FlacTake, HoldsTheWavTakesSamplesAtEveryDepth) {
    const struct {
        const char* bit_depth;
        int flac_subtype;
        int wav_subtype;
    } depths[] = {
        {"16", SF_FORMAT_PCM_16, SF_FORMAT_PCM_16},
        {"24", SF_FORMAT_PCM_24, SF_FORMAT_PCM_24},
        {"36", SF_FORMAT_PCM_24, SF_FORMAT_FLOAT},
        {"12", SF_FORMAT_PCM_16, SF_FORMAT_PCM_16},  // crushed, in a 16-bit file
    };
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.bit_depth);
        ScratchFolder dir;
        // 44.1 kHz with a fade and a loop, so that the frames are full size and the ends count.
        const ParamSet patch = short_patch({{PatchKey::bit_depth, depth.bit_depth},
                                            {PatchKey::sample_rate_switch, "44100"},
                                            {PatchKey::num_layers, 3}});
        Take take{patch, 7, {}};
        take.ends.fade_in_seconds = 1.5;
        take.ends.loop_seconds = 2;
        std::vector<double> made;
        test::BlockSink blocks([&](std::int64_t, std::span<const double> block) {
            made.insert(made.end(), block.begin(), block.end());
        });
        TakeFileSink flac(dir.file("take.flac"), card);
        TakeSink* const sinks[] = {&flac, &blocks};
        run_take_flow(take, {}, sinks);
        ASSERT_TRUE(flac.committed());
        render_drone(take, dir.file("take.wav"), {}, card_route(card));

        const Decoded f = decoded(dir.file("take.flac"));
        const Decoded w = decoded(dir.file("take.wav"));
        EXPECT_EQ(f.format, SF_FORMAT_FLAC | depth.flac_subtype);
        EXPECT_EQ(w.format, SF_FORMAT_WAV | depth.wav_subtype);
        EXPECT_EQ(f.rate, 44100);
        ASSERT_EQ(f.words.size(), 60u * 44100);
        if (depth.flac_subtype == depth.wav_subtype) {
            EXPECT_TRUE(f.words == w.words);
        } else {
            // Rounded as the 24-bit WAV file rounds: to nearest, halves to even.
            std::size_t differing = 0;
            for (std::size_t i = 0; i < made.size(); ++i) {
                const auto rounded = static_cast<int>(std::nearbyint(made[i] * 0x7FFFFF));
                differing += f.words[i] != rounded * 256;
            }
            EXPECT_EQ(differing, 0u);
        }

        for (const test::WorkSplit split : test::work_splits) {
            render_drone(take, dir.file("split.flac"), test::work(split.threads, split.block),
                         card_route(card));
            EXPECT_TRUE(read_file(dir.file("split.flac")) == read_file(dir.file("take.flac")))
                << split.threads << " threads, blocks of " << split.block;
        }
    }
}

// The recipe stands in the Vorbis comments, as the WAV take's recipe chunk holds it, beside the
// software and the comment people read; the metadata alone gives it back.
TEST(FlacTake, RecordsItsRecipeInItsVorbisComments) {
    ScratchFolder dir;
    const std::string path = dir.file("take.flac");
    Take take{short_patch(), 99, {}};
    take.ends.fade_out_seconds = 2.5;
    render_drone(take, path, {}, card_route(card));

    const auto comments = vorbis_comments(path);
    ASSERT_EQ(comments.size(), 3u);
    EXPECT_EQ(comments.find("ENCODER")->second, "Quorvane " + std::string(program_version));
    EXPECT_EQ(comments.find("COMMENT")->second, "seed: 99\n" + card);
    EXPECT_EQ(comments.find("QUORVANE_RECIPE")->second, recipe_chunk_text(card, 99, take.ends));

    const std::string bytes = read_file(path);
    EXPECT_TRUE(looks_like_flac(bytes));
    const TakeRecipe recipe = read_flac_take_recipe(path);
    EXPECT_EQ(recipe.software, "Quorvane " + std::string(program_version));
    EXPECT_EQ(recipe.patch_card, card);
    EXPECT_EQ(recipe.seed, 99u);
    EXPECT_EQ(recipe.ends, take.ends);
    EXPECT_TRUE(recipe.checked);
    // The header ends where the first frame starts (its sync code); the recipe is all before it.
    const std::size_t first_frame = bytes.find("\xff\xf8", bytes.find(card) + card.size());
    ASSERT_NE(first_frame, std::string::npos);
    const TakeRecipe from_header =
        flac_take_recipe_of_bytes(std::string_view(bytes).substr(0, first_frame));
    EXPECT_EQ(from_header.seed, 99u);
    EXPECT_EQ(from_header.patch_card, card);

    // Without a card the file records nothing of a take.
    render_drone(take, dir.file("plain.flac"), {}, card_route(""));
    EXPECT_EQ(vorbis_comments(dir.file("plain.flac")).size(), 0u);
}

// A FLAC file whose recipe was altered, or that holds none, is refused as a WAV file is.
TEST(FlacTake, AlteredOrMissingRecipesAreRefused) {
    ScratchFolder dir;
    render_drone({short_patch(), 4, {}}, dir.file("take.flac"), {}, card_route(card));
    const std::string take = read_file(dir.file("take.flac"));
    const std::size_t recipe_at = take.find("QUORVANE_RECIPE=");
    ASSERT_NE(recipe_at, std::string::npos);
    const auto altered = [&](const std::string& from, const std::string& to) {
        std::string bytes = take;
        const std::size_t at = bytes.find(from, recipe_at);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
        return bytes;
    };
    // A FLAC file from elsewhere: libsndfile's, with a title of its own.
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* other = sf_open(dir.file("other.flac").c_str(), SFM_WRITE, &info);
        ASSERT_NE(other, nullptr);
        sf_set_string(other, SF_STR_TITLE, "seed 4");
        const std::vector<short> silence(800, 0);
        sf_write_short(other, silence.data(), 800);
        sf_close(other);
    }
    const struct {
        std::string name;
        std::string bytes;  // empty: the file is already there
        std::string says;
    } cases[] = {
        {"seed.flac", altered("seed 4\n", "seed 5\n"),
         "its recorded patch or seed was altered (its check does not match)"},
        {"card.flac", altered("55", "56"),
         "its recorded patch or seed was altered (its check does not match)"},
        {"check.flac", altered("check ", "chekk "),
         "its recorded patch or seed was altered (a malformed check)"},
        {"renamed.flac", altered("QUORVANE_RECIPE=", "QUORVANE_RECIPX="),
         "its recorded patch or seed was altered (its QUORVANE_RECIPE comment is missing"},
        {"other.flac", "", "a FLAC file without a Quorvane patch and seed"},
        {"cut.flac", take.substr(0, recipe_at), "cannot be read as a FLAC file: "},
        {"marker.flac", "fLaC" + std::string(40, '\x7f'),
         "a FLAC file whose header is too long for a take's"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
        for (const bool from_bytes : {false, true}) {
            try {
                if (from_bytes)
                    flac_take_recipe_of_bytes(read_file(path));
                else
                    read_flac_take_recipe(path);
                ADD_FAILURE() << c.name;
            } catch (const Error& e) {
                EXPECT_TRUE(std::string(e.what()).starts_with(c.says))
                    << c.name << ": " << e.what();
            }
        }
    }
}

// A render that fails or is cancelled leaves no FLAC file, and one FLAC cannot hold is refused
// before any work.
TEST(FlacTake, NoFileUnlessTheWholeTakeWasWritten) {
    {
        ScratchFolder dir;
        const std::string path = dir.file("c.flac");
        std::atomic<bool> cancel{false};
        RenderControl control;
        control.cancel = &cancel;
        control.block_samples = 1000;
        control.on_progress = [&](double f) {
            if (f > 0.5) cancel = true;
        };
        const Take five_minutes{short_patch({{PatchKey::duration_minutes, 5}}), std::nullopt, {}};
        EXPECT_THROW(render_drone(five_minutes, path, control), RenderCancelled);
        EXPECT_TRUE(dir.names().empty());
    }
    {
        ScratchFolder dir;
        try {
            render_drone(
                {short_patch({{PatchKey::sample_rate_switch, "2000000"}}), std::nullopt, {}},
                dir.file("fast.flac"));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "A FLAC file holds sample rates up to 1048575 Hz, and this take's is "
                      "2000000 Hz: render it to a WAV file instead.");
        }
        EXPECT_TRUE(dir.names().empty());
        // Within FLAC's rates but none a frame header can name: still a FLAC file.
        render_drone({short_patch({{PatchKey::sample_rate_switch, "100001"}}), std::nullopt, {}},
                     dir.file("odd.flac"));
        EXPECT_EQ(decoded(dir.file("odd.flac")).rate, 100001);
    }
    // A disk that fills up half-way: the encoder's thread fails, and the render with it.
    for (const char* name : {"full.flac", "full.wav"}) {
        ScratchFolder dir;
        struct rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit small = before;
        small.rlim_cur = 64 << 10;
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            render_drone({short_patch({{PatchKey::sample_rate_switch, "44100"}}), 1, {}},
                         dir.file(name), {}, card_route(card));
            ADD_FAILURE() << name << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos)
                << name << ": " << e.what();
        }
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_TRUE(dir.names().empty()) << name;
    }
}

TEST(FlacTake, ReportSaysWhatTheFileHolds) {
    const auto line = [](const std::string& path, SampleFormat format) {
        return take_report_line(path,
                                TakeResult{{42, 44100, 44100 * 120, format}, {-15.84, -0.36}});
    };
    EXPECT_EQ(line("d.flac", SampleFormat::pcm24),
              "d.flac: 2:00, 44100 Hz, 24-bit FLAC, seed 42, -15.8 LUFS, peak -0.4 dBFS");
    EXPECT_EQ(line("d.flac", SampleFormat::pcm16),
              "d.flac: 2:00, 44100 Hz, 16-bit FLAC, seed 42, -15.8 LUFS, peak -0.4 dBFS");
    EXPECT_EQ(line("d.flac", SampleFormat::float32),
              "d.flac: 2:00, 44100 Hz, 24-bit FLAC (from 32-bit float), seed 42, -15.8 LUFS, "
              "peak -0.4 dBFS");
    EXPECT_EQ(line("d.flac.wav", SampleFormat::float32),
              "d.flac.wav: 2:00, 44100 Hz, 32-bit float, seed 42, -15.8 LUFS, peak -0.4 dBFS");
    EXPECT_EQ(take_report_line("s.flac", TakeResult{{42, 44100, 44100 * 120, SampleFormat::float32,
                                                     1.0, 2, 50},
                                                    {-15.84, -0.36}}),
              "s.flac: 2:00, 44100 Hz, 24-bit FLAC (from 32-bit float), stereo 50 %, seed 42, "
              "-15.8 LUFS, peak -0.4 dBFS");
}

}  // namespace
}  // namespace quorvane
