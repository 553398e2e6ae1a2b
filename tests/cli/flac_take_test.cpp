// quorvane-render and FLAC takes: the output's extension chooses the container, and a FLAC take
// loads back and renders again as a WAV take does.

#include "support/program_command.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using quorvane::testing_support::read_file;
using Outcome = quorvane::testing_support::ProgramOutcome;

class FlacTakes : public quorvane::testing_support::ScratchFolder {
protected:
    Outcome run(std::vector<std::string> args, const fs::path& input = "/dev/null") const {
        return quorvane::testing_support::run_built(QUORVANE_RENDER, std::move(args), folder_,
                                                    input);
    }

    // The file's samples as libsndfile decodes them, as 32-bit words (exact for every PCM depth),
    // and its container and sample format; nothing when it is no sound file.
    struct Decoded {
        int format = 0;
        std::vector<int> words;
    };
    Decoded decoded(const std::string& name) const {
        Decoded d;
        SF_INFO info{};
        SNDFILE* file = sf_open((folder_ / name).c_str(), SFM_READ, &info);
        if (file == nullptr) return d;
        d.format = info.format;
        d.words.resize(static_cast<std::size_t>(info.frames));
        d.words.resize(static_cast<std::size_t>(
            sf_read_int(file, d.words.data(), static_cast<sf_count_t>(d.words.size()))));
        sf_close(file);
        return d;
    }
};

// Every container at every depth: rendered, loaded back (from the file and from standard input)
// and rendered again to the same container, the take decodes to the same samples; the report
// line says what the file holds, and a FLAC take of a PCM patch holds the WAV take's samples.
TEST_F(FlacTakes, RoundTripOverContainersAndDepths) {
    const struct {
        const char* bit_depth;
        int flac;  // the FLAC file's format
        int wav;
        const char* flac_says;
        const char* wav_says;
    } depths[] = {
        {"16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "16-bit FLAC",
         "16-bit PCM"},
        {"24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "24-bit FLAC",
         "24-bit PCM"},
        {"36", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         "24-bit FLAC (from 32-bit float)", "32-bit float"},
    };
    for (const auto& depth : depths) {
        for (const std::string extension : {".wav", ".flac"}) {
            const bool flac = extension == ".flac";
            SCOPED_TRACE(depth.bit_depth + extension);
            const std::string take = "take" + extension;
            const Outcome made = run({"--seed", "4", "--set", "duration_minutes=1", "--set",
                                      "sample_rate_switch=22050", "--set",
                                      std::string("bit_depth=") + depth.bit_depth, "--fade-out",
                                      "3", take});
            ASSERT_EQ(made.status, 0) << made.err;
            const std::string says = flac ? depth.flac_says : depth.wav_says;
            EXPECT_TRUE(made.err.starts_with(take + ": 1:00, 22050 Hz, " + says + ", seed 4, "))
                << made.err;
            const Decoded first = decoded(take);
            EXPECT_EQ(first.format, flac ? depth.flac : depth.wav);
            ASSERT_EQ(first.words.size(), 60u * 22050);

            for (const bool piped : {false, true}) {
                const std::string again = "again" + extension;
                const Outcome o = piped ? run({"--patch", "-", "--quiet", again}, folder_ / take)
                                        : run({"--patch", take, "--quiet", again});
                ASSERT_EQ(o.status, 0) << o.err;
                const Decoded second = decoded(again);
                EXPECT_EQ(second.format, first.format);
                EXPECT_TRUE(second.words == first.words) << (piped ? "from standard input" : "");
                // The same recipe and samples: the same FLAC file, to the byte.
                if (flac) {
                    EXPECT_TRUE(read_file(folder_ / again) == read_file(folder_ / take));
                }
            }
        }
        if ((depth.flac & SF_FORMAT_SUBMASK) == (depth.wav & SF_FORMAT_SUBMASK)) {
            EXPECT_TRUE(decoded("take.flac").words == decoded("take.wav").words);
        }
    }
}

// The name keeps ".flac" as it keeps ".wav"; anything else still gets ".wav". A take is known
// by its first bytes, not by its name.
TEST_F(FlacTakes, TheExtensionChoosesTheContainer) {
    const std::vector<std::string> short_take = {"--seed", "2", "--set", "duration_minutes=1",
                                                 "--set", "sample_rate_switch=1000", "--quiet"};
    const auto render = [&](const std::string& name) {
        std::vector<std::string> args = short_take;
        args.push_back(name);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
    };
    render("a.flac");
    render("b.FLAC");
    render("c.wav");
    render("d");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(".")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.flac", "b.FLAC.wav", "c.wav", "d.wav"}));
    EXPECT_TRUE(read_file(folder_ / "a.flac").starts_with("fLaC"));
    EXPECT_TRUE(read_file(folder_ / "b.FLAC.wav").starts_with("RIFF"));

    fs::rename(folder_ / "a.flac", folder_ / "a.take");
    const Outcome o = run({"--patch", "a.take", "--save-patch", "/dev/stdout"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\"sample_rate_switch\": \"1000\""), std::string::npos) << o.out;
}

// What a player sees: ffprobe reads the take as FLAC of 24-bit samples in 32-bit words, with
// the program and its version and the comment, as it reads them from the WAV take; and the FLAC
// take is at most 65 % of the WAV take.
TEST_F(FlacTakes, FfprobeReadsTheTakeAndItsTags) {
    if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "no ffprobe (scripts/install-deps test)";
    for (const char* name : {"t.flac", "t.wav"}) {
        const Outcome o = run({"--quiet", "--seed", "4", "--set", "bit_depth=24", name});
        ASSERT_EQ(o.status, 0) << o.err;
    }
    const auto probe = [&](const std::string& name) {
        const Outcome o = quorvane::testing_support::run_program(
            {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
             "stream=codec_name,sample_fmt,bits_per_raw_sample:format_tags", "-of",
             "default=noprint_wrappers=1", name},
            folder_);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    };
    const std::string flac = probe("t.flac");
    for (const std::string line :
         {"codec_name=flac\n", "sample_fmt=s32\n", "bits_per_raw_sample=24\n",
          "TAG:ENCODER=Quorvane " QUORVANE_VERSION "\n", "TAG:COMMENT=seed: 4\n{\n"})
        EXPECT_NE(flac.find(line), std::string::npos) << line << " in\n" << flac;
    const std::string wav = probe("t.wav");
    // The comment: "seed: 4", then the card to its closing brace.
    const auto comment = [](const std::string& probed, const std::string& tag) {
        const std::size_t from = probed.find(tag);
        const std::size_t to = probed.find("\n}", from);
        if (from == std::string::npos || to == std::string::npos) return std::string();
        return probed.substr(from + tag.size(), to + 2 - from - tag.size());
    };
    EXPECT_NE(comment(flac, "TAG:COMMENT="), "");
    EXPECT_EQ(comment(flac, "TAG:COMMENT="), comment(wav, "TAG:comment="));
    EXPECT_LE(fs::file_size(folder_ / "t.flac") * 100, fs::file_size(folder_ / "t.wav") * 65);
}

// A FLAC take whose recipe was altered is refused with the words a WAV take's gets, and nothing
// is rendered.
TEST_F(FlacTakes, AnAlteredTakeIsRefused) {
    ASSERT_EQ(run({"--quiet", "--seed", "4", "--set", "duration_minutes=1", "take.flac"}).status,
              0);
    std::string bytes = read_file(folder_ / "take.flac");
    const std::size_t seed_at = bytes.find("seed 4\n", bytes.find("QUORVANE_RECIPE="));
    ASSERT_NE(seed_at, std::string::npos);
    bytes[seed_at + 5] = '5';
    std::ofstream(folder_ / "altered.flac", std::ios::binary) << bytes;
    for (const bool piped : {false, true}) {
        const Outcome o = piped ? run({"--patch", "-", "out.flac"}, folder_ / "altered.flac")
                                : run({"--patch", "altered.flac", "out.flac"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, std::string("quorvane-render: Could not load patch card. ") +
                             (piped ? "standard input" : "\"altered.flac\"") +
                             ": its recorded patch or seed was altered (its check does not "
                             "match)\n");
        EXPECT_FALSE(fs::exists(folder_ / "out.flac"));
    }
}

}  // namespace
