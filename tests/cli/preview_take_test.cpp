// quorvane-render and lossy previews: an output named .ogg, .opus or .mp3 is a file the usual
// tools read as what it says, holding the take's sound and recipe; it loads back as its take,
// with a line that says it is a preview; --quality is checked and heard in the file's size; a
// preview whose recipe was altered is refused as a take's is.

#include "support/program_command.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvane::testing_support::read_file;
using Outcome = quorvane::testing_support::ProgramOutcome;

struct Codec {
    std::string extension;
    std::string codec;      // as ffprobe names it
    std::string container;  // as the report line and the load's line name it
    std::string software;   // the tag that names the program; empty: none (MP3)
};

const std::vector<Codec> codecs = {
    {".ogg", "vorbis", "Ogg Vorbis", "tag:software=quorvane " QUORVANE_VERSION " (libsndfile-"},
    {".opus", "opus", "Ogg Opus", "tag:encoder=quorvane " QUORVANE_VERSION " (libsndfile-"},
    {".mp3", "mp3", "MP3", ""},
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A decoded file as libsndfile reads it.
struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<double> samples;

    std::size_t frames() const {
        return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels);
    }
    double rms(int channel) const {
        double sum = 0;
        for (std::size_t i = 0; i < frames(); ++i) {
            const double x = samples[i * static_cast<std::size_t>(channels) +
                                     static_cast<std::size_t>(channel)];
            sum += x * x;
        }
        return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(frames(), 1)));
    }
};

class PreviewTakes : public quorvane::testing_support::ScratchFolder {
protected:
    Outcome run(std::vector<std::string> args, const fs::path& input = "/dev/null") const {
        return quorvane::testing_support::run_built(QUORVANE_RENDER, std::move(args), folder_,
                                                    input);
    }
    Outcome tool(std::vector<std::string> args) const {
        return quorvane::testing_support::run_program(std::move(args), folder_);
    }
    static bool have_tools() {
        return fs::exists("/usr/bin/ffprobe") && fs::exists("/usr/bin/ffmpeg") &&
               fs::exists("/usr/bin/sox");
    }
    // Half a minute (a minute of tape at double speed) with seed 4, into `name`.
    Outcome render(const std::string& name, const std::string& rate,
                   std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"--seed", "4", "--set", "duration_minutes=1", "--set",
                                         "tape_speed_switch=DOUBLE", "--set",
                                         "sample_rate_switch=" + rate};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(name);
        return run(args);
    }
    // What ffprobe shows of the file's streams and tags, in small letters (ffprobe spells an
    // MP3's tags so).
    std::string probe(const std::string& name) const {
        const Outcome o = tool({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                "stream=codec_name,sample_rate,channels:stream_tags:format_tags",
                                "-of", "default=noprint_wrappers=1", name});
        EXPECT_EQ(o.status, 0) << o.err;
        return lower(o.out);
    }
    Sound decoded(const std::string& name) const {
        Sound sound;
        SF_INFO info{};
        SNDFILE* file = sf_open((folder_ / name).c_str(), SFM_READ, &info);
        if (file == nullptr) return sound;
        sound.rate = info.samplerate;
        sound.channels = info.channels;
        sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
        const auto wanted = static_cast<sf_count_t>(sound.samples.size());
        sound.samples.resize(
            static_cast<std::size_t>(sf_read_double(file, sound.samples.data(), wanted)));
        sf_close(file);
        return sound;
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
};

// Each codec in mono and stereo: ffprobe and sox read the preview as the codec, rate and channels
// the report line gives, its tags hold the program and the recipe, and it decodes to the take's
// length (sox's MP3 decoder adds the encoder's delay) at the take's level, side by side. The
// report's loudness is the take's own, as a WAV take's line gives it.
TEST_F(PreviewTakes, ToolsReadEachPreviewAsTheTakeItIs) {
    if (!have_tools()) GTEST_SKIP() << "no ffmpeg or sox (scripts/install-deps test)";
    for (const bool stereo : {false, true}) {
        const std::vector<std::string> width =
            stereo ? std::vector<std::string>{"--stereo", "50"} : std::vector<std::string>{};
        const std::string wav = stereo ? "stereo.wav" : "mono.wav";
        const Outcome made_wav = render(wav, "22050", width);
        ASSERT_EQ(made_wav.status, 0) << made_wav.err;
        const std::string wav_says = made_wav.err.substr(made_wav.err.find(", seed 4, "));
        const Sound take = decoded(wav);
        for (const Codec& c : codecs) {
            SCOPED_TRACE(c.codec + (stereo ? " stereo" : " mono"));
            const std::string name = std::string(stereo ? "stereo" : "mono") + c.extension;
            const Outcome made = render(name, "22050", width);
            ASSERT_EQ(made.status, 0) << made.err;
            const bool opus = c.codec == "opus";
            EXPECT_EQ(made.err, name + ": 0:30, 22050 Hz, " + c.container +
                                    (opus ? ", resampled to 48000 Hz for Opus" : "") +
                                    (stereo ? ", stereo 50 %" : "") + wav_says);

            const std::string rate = opus ? "48000" : "22050";
            const std::string channels = stereo ? "2" : "1";
            const std::string probed = probe(name);
            for (const std::string& line :
                 {"codec_name=" + c.codec + "\n", "sample_rate=" + rate + "\n",
                  "channels=" + channels + "\n",
                  std::string("tag:comment=quorvane-recipe 1\nseed 4\n") +
                      (stereo ? "stereo 50\n" : "") + "card 455\ncheck "})
                EXPECT_NE(probed.find(line), std::string::npos) << line << " in\n" << probed;
            if (!c.software.empty()) {
                EXPECT_NE(probed.find(c.software), std::string::npos) << probed;
            }

            // sox has no Opus decoder here: it reads the WAV file ffmpeg decodes the Opus to.
            const std::string decoded_name = "decoded-" + c.codec + ".wav";
            const Outcome ffmpeg =
                tool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", name, decoded_name});
            ASSERT_EQ(ffmpeg.status, 0) << ffmpeg.err;
            const Outcome info = tool({"/usr/bin/sox", "--i", opus ? decoded_name : name});
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_NE(info.out.find("Channels       : " + channels + "\n"), std::string::npos)
                << info.out;
            EXPECT_NE(info.out.find("Sample Rate    : " + rate + "\n"), std::string::npos)
                << info.out;

            const std::size_t frames = opus ? 30u * 48000 : 30u * 22050;
            const Sound by_ffmpeg = decoded(decoded_name);
            EXPECT_EQ(by_ffmpeg.frames(), frames);
            if (!opus) {
                ASSERT_EQ(tool({"/usr/bin/sox", name, "by-sox.wav"}).status, 0);
                const Sound by_sox = decoded("by-sox.wav");
                EXPECT_GE(by_sox.frames(), frames);
                EXPECT_LE(by_sox.frames(), frames + 2 * 1152);
            }
            ASSERT_EQ(by_ffmpeg.channels, take.channels);
            for (int side = 0; side < take.channels; ++side)
                EXPECT_NEAR(by_ffmpeg.rms(side) / take.rms(side), 1.0, 0.02) << side;
        }
    }
}

// A preview loads back as its take: the card, seed, ends and width it records render the same
// take again, from the file and from standard input; the load says in one line that it is a
// lossy preview, and --quiet leaves the line out.
TEST_F(PreviewTakes, APreviewLoadsBackAsItsTake) {
    const std::vector<std::string> shaped = {"--seed",  "7",        "--fade-in", "2",
                                             "--loop",  "3",        "--stereo",  "40",
                                             "--set",   "bit_depth=16", "--quiet"};
    const auto take = [&](const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--set", "duration_minutes=1", "--set",
                                         "tape_speed_switch=DOUBLE", "--set",
                                         "sample_rate_switch=8000"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(name);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
    };
    take("direct.wav", shaped);
    ASSERT_EQ(run({"--patch", "direct.wav", "--save-patch", "direct.json"}).status, 0);
    for (const Codec& c : codecs) {
        SCOPED_TRACE(c.codec);
        const std::string name = "preview" + c.extension;
        take(name, shaped);
        for (const bool piped : {false, true}) {
            const std::string told = piped ? "standard input" : "\"" + name + "\"";
            const std::vector<std::string> from =
                piped ? std::vector<std::string>{"--patch", "-"}
                      : std::vector<std::string>{"--patch", name};
            const fs::path input = piped ? folder_ / name : fs::path("/dev/null");
            std::vector<std::string> save = from;
            save.insert(save.end(), {"--save-patch", "again.json"});
            const Outcome saved = run(save, input);
            EXPECT_EQ(saved.status, 0) << saved.err;
            EXPECT_EQ(saved.err, "quorvane-render: warning: " + told + ": it is a lossy " +
                                     c.container +
                                     " preview, whose sound is never checked sample by sample "
                                     "against the take's; the recipe, which makes the whole "
                                     "take, is what loads\n");
            EXPECT_EQ(read_file(folder_ / "again.json"), read_file(folder_ / "direct.json"));

            std::vector<std::string> again = from;
            again.insert(again.end(), {"--quiet", "again.wav"});
            const Outcome remade = run(again, input);
            EXPECT_EQ(remade.status, 0) << remade.err;
            EXPECT_EQ(remade.err, "");
            EXPECT_TRUE(read_file(folder_ / "again.wav") == read_file(folder_ / "direct.wav"));
        }
    }
}

// Opus holds a take of any rate at 48000 Hz, and MP3 one of a rate MPEG audio lacks; Vorbis keeps
// the panel's rates, and a rate a codec holds stays. The report line tells of a resampling, and
// the preview decodes to the take's length at its own rate.
TEST_F(PreviewTakes, RatesACodecCannotHoldAreResampledTo48000Hz) {
    if (!have_tools()) GTEST_SKIP() << "no ffmpeg or sox (scripts/install-deps test)";
    const struct {
        std::string take_rate;
        std::string name;
        int preview_rate;
        std::string says;
    } rows[] = {
        {"44100", "a.opus", 48000, "Ogg Opus, resampled to 48000 Hz for Opus"},
        {"48000", "b.opus", 48000, "Ogg Opus"},
        {"96000", "c.mp3", 48000, "MP3, resampled to 48000 Hz for MP3"},
        {"44100", "d.mp3", 44100, "MP3"},
        {"96000", "e.ogg", 96000, "Ogg Vorbis"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome made = render(row.name, row.take_rate);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_TRUE(made.err.starts_with(row.name + ": 0:30, " + row.take_rate + " Hz, " +
                                         row.says + ", seed 4, "))
            << made.err;
        EXPECT_NE(probe(row.name).find("sample_rate=" + std::to_string(row.preview_rate) + "\n"),
                  std::string::npos);
        ASSERT_EQ(tool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", row.name, "out.wav"}).status,
                  0);
        const Sound sound = decoded("out.wav");
        EXPECT_EQ(sound.rate, row.preview_rate);
        EXPECT_EQ(sound.frames(), static_cast<std::size_t>(30 * row.preview_rate));
    }
}

// --quality takes a number from 0 to 1 and only with a preview's name: anything else is a usage
// error told in one line before any work. Within a codec a higher quality makes a larger file.
TEST_F(PreviewTakes, QualityIsCheckedAndMakesTheFile) {
    const std::string no_preview = "--quality sets a lossy preview's quality (\".ogg\", \".opus\", "
                                   "\".mp3\"), and ";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"--quality", "1.5", "x.ogg"}, "--quality needs a number from 0 to 1, not '1.5'"},
        {{"--quality=-0.1", "x.ogg"}, "--quality needs a number from 0 to 1, not '-0.1'"},
        {{"--quality", "nan", "x.opus"}, "--quality needs a number from 0 to 1, not 'nan'"},
        {{"--quality", "best", "x.mp3"}, "--quality needs a number from 0 to 1, not 'best'"},
        {{"x.ogg", "--quality"}, "--quality needs a value"},
        {{"--quality", "0.5", "x.wav"},
         no_preview + "'x.wav' is a WAV take, which keeps every sample as made"},
        {{"--quality", "0.5", "x.flac"},
         no_preview + "'x.flac' is a FLAC take, which keeps every sample as made"},
        {{"--quality", "0.5", "x.OGG"},
         no_preview + "'x.OGG.wav' is a WAV take, which keeps every sample as made"},
        {{"--quality", "0.5", "--save-patch", "c.json"},
         "--quality sets a preview's quality: give an OUTPUT ending in \".ogg\", \".opus\" or "
         "\".mp3\""},
    };
    for (const auto& row : refused) {
        const Outcome o = run(row.args);
        EXPECT_EQ(o.status, 2) << row.says;
        EXPECT_EQ(o.err, "quorvane-render: " + row.says + "\nTry 'quorvane-render --help'.\n");
    }
    for (const char* name : {"x.ogg", "x.opus", "x.mp3", "x.wav", "x.flac", "x.OGG.wav", "c.json"})
        EXPECT_FALSE(fs::exists(folder_ / name)) << name;

    for (const Codec& c : codecs) {
        SCOPED_TRACE(c.codec);
        std::vector<std::uintmax_t> sizes;
        for (const std::string quality : {"0", "", "1"}) {
            const std::string name = "q" + quality + c.extension;
            const Outcome o =
                render(name, "8000",
                       quality.empty() ? std::vector<std::string>{"--quiet"}
                                       : std::vector<std::string>{"--quiet", "--quality", quality});
            ASSERT_EQ(o.status, 0) << o.err;
            sizes.push_back(fs::file_size(folder_ / name));
        }
        EXPECT_LT(sizes[0], sizes[1]);
        EXPECT_LT(sizes[1], sizes[2]);
    }
}

// The Ogg page that holds `at` checked again after its bytes changed, as a tool that edits the
// stream's comment writes it.
void recheck_ogg_page(std::string& bytes, std::size_t at) {
    const std::size_t page = bytes.rfind("OggS", at);
    ASSERT_NE(page, std::string::npos);
    auto* p = reinterpret_cast<unsigned char*>(bytes.data() + page);
    const long header = 27 + p[26];
    long body = 0;
    for (int i = 0; i < p[26]; ++i) body += p[27 + i];
    ogg_page og{p, header, p + header, body};
    ogg_page_checksum_set(&og);
}

// A preview whose recorded seed was changed (its container's own checks passing) is refused in
// the words a take's gets, from a file and from standard input, and nothing is rendered.
TEST_F(PreviewTakes, AnAlteredPreviewIsRefused) {
    for (const Codec& c : codecs) {
        SCOPED_TRACE(c.codec);
        const std::string name = "take" + c.extension;
        ASSERT_EQ(render(name, "8000", {"--quiet"}).status, 0);
        std::string bytes = read_file(folder_ / name);
        const std::size_t seed_at = bytes.find("seed 4\n", bytes.find("quorvane-recipe 1\n"));
        ASSERT_NE(seed_at, std::string::npos);
        bytes[seed_at + 5] = '5';
        if (c.extension != ".mp3") recheck_ogg_page(bytes, seed_at);
        const std::string altered = "altered" + c.extension;
        write(altered, bytes);
        for (const bool piped : {false, true}) {
            const Outcome o = piped ? run({"--patch", "-", "out.wav"}, folder_ / altered)
                                    : run({"--patch", altered, "out.wav"});
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "quorvane-render: Could not load patch card. " +
                                 (piped ? std::string("standard input") : "\"" + altered + "\"") +
                                 ": its recorded patch or seed was altered (its check does not "
                                 "match)\n");
            EXPECT_FALSE(fs::exists(folder_ / "out.wav"));
        }
    }
}

}  // namespace
