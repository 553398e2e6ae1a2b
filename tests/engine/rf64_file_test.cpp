// Takes past a WAV file's 4 GiB in RF64: the writer chooses it from the take's length before the
// first sample, by a limit it is given (here small, so that a short take stands for a long one);
// a take up to the limit is the WAV file it always was, byte for byte. What libsndfile, ffprobe
// and sox read of the RF64 file is what they read of the WAV file.

#include "render_support.h"
#include "support/program_run.h"
#include "support/riff_chunks.h"
#include "support/scratch_folder.h"

#include "analysis/render_drone.h"
#include "flow/take_flow.h"
#include "take/take_recipe.h"
#include "take/wav_sink.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::Chunk;
using test::ScratchFolder;
using test::short_patch;
using testing_support::read_file;

const std::string card = "{\n  \"base_frequency\": 55\n}";

// The take through a WavSink of the given limit, as render_drone writes it through its own.
void write_take(const Take& take, const std::string& path, std::uint64_t wav_limit_bytes) {
    WavSink sink(path, card, wav_limit_bytes);
    TakeSink* const sinks[] = {&sink};
    run_take_flow(take, {}, sinks);
}

// The file's bytes but for the time of writing that libsndfile stamps into a float file's PEAK
// chunk (its data's second word).
std::string unstamped(std::string bytes) {
    const std::size_t peak = bytes.find("PEAK");
    if (peak != std::string::npos && peak < 4096) bytes.replace(peak + 12, 4, 4, '\0');
    return bytes;
}

std::string body_of(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return c.body;
    return "(none)";
}

// A WAV take as libsndfile reads it: everything but the container.
struct Read {
    int channels = 0;
    int samplerate = 0;
    int subtype = 0;
    std::int64_t frames = 0;
    std::vector<double> samples;
    std::string software;
    std::string comment;
    bool operator==(const Read&) const = default;
};

Read read_back(const std::string& path) {
    Read r;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return r;
    r.channels = info.channels;
    r.samplerate = info.samplerate;
    r.subtype = info.format & SF_FORMAT_SUBMASK;
    r.frames = info.frames;
    r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    r.samples.resize(static_cast<std::size_t>(
        sf_read_double(file, r.samples.data(), static_cast<sf_count_t>(r.samples.size()))));
    const char* software = sf_get_string(file, SF_STR_SOFTWARE);
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    r.software = software != nullptr ? software : "(none)";
    r.comment = comment != nullptr ? comment : "(none)";
    sf_close(file);
    return r;
}

// Up to the limit the take is WAV, the file render_drone writes; one byte of sample data past it,
// RF64: a ds64 chunk of the file's sizes, the take's LIST/INFO and recipe chunks as in its WAV
// file, its samples the same, and its recipe the same take.
TEST(Rf64File, PastTheLimitRf64UpToItTheWavFileAsItWas) {
    ScratchFolder folder;
    const struct {
        const char* bit_depth;
        double width;
    } rows[] = {{"16", 0}, {"24", 0}, {"36", 0}, {"16", 50}, {"36", 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.bit_depth) + " bits, width " + std::to_string(row.width));
        const Take take{short_patch({{PatchKey::bit_depth, row.bit_depth}}), 21, {1, 2, 0},
                        row.width};
        const std::string wav = folder.file("take.wav");
        render_drone(take, wav, {}, test::card_route(card));
        const std::string wav_bytes = read_file(wav);
        const std::vector<Chunk> wav_chunks = test::chunks_of(wav_bytes);
        const std::uint64_t data_bytes = body_of(wav_chunks, "data").size();

        const std::string at_limit = folder.file("at.wav");
        write_take(take, at_limit, data_bytes);
        EXPECT_EQ(unstamped(read_file(at_limit)), unstamped(wav_bytes));

        const std::string past = folder.file("past.wav");
        write_take(take, past, data_bytes - 1);
        const std::string rf64 = read_file(past);
        ASSERT_EQ(rf64.substr(0, 16), std::string("RF64\xff\xff\xff\xffWAVEds64", 16));
        EXPECT_EQ(test::le64(rf64, 20), rf64.size() - 8);  // the RIFF size
        EXPECT_EQ(test::le64(rf64, 28), data_bytes);
        const std::vector<Chunk> chunks = test::rf64_chunks_of(rf64);
        for (const char* id : {"LIST", "qrcp", "data"})
            EXPECT_EQ(body_of(chunks, id), body_of(wav_chunks, id)) << id;

        EXPECT_EQ(read_back(past), read_back(wav));
        const TakeRecipe recipe = read_take_recipe(past);
        EXPECT_EQ(recipe.patch_card, card);
        EXPECT_EQ(recipe.seed, 21u);
        EXPECT_EQ(recipe.ends, take.ends);
        EXPECT_EQ(recipe.stereo_width, row.width);
        EXPECT_TRUE(recipe.warnings.empty());
    }
}

// What a tool says of a file, in its own words.
std::string told(std::vector<std::string> argv, const std::filesystem::path& folder) {
    const testing_support::ProgramOutcome o = testing_support::run_program(std::move(argv), folder);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
}

// ffprobe and sox read an RF64 take as they read its WAV file: the same stream, length and tags.
TEST(Rf64File, FfprobeAndSoxReadItAsTheWavFile) {
    for (const char* tool : {"/usr/bin/ffprobe", "/usr/bin/sox"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << "no " << tool << " (scripts/install-deps test)";
    ScratchFolder folder;
    const Take take{short_patch({{PatchKey::bit_depth, "24"}}), 21, {}, 40};
    render_drone(take, folder.file("take.wav"), {}, test::card_route(card));
    write_take(take, folder.file("long.wav"), 0);
    ASSERT_EQ(read_file(folder.file("long.wav")).substr(0, 4), "RF64");

    const auto probed = [&](const std::string& name) {
        return told({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                     "stream=codec_name,sample_rate,channels,channel_layout,duration_ts:"
                     "format_tags=encoder,comment",
                     "-of", "default=noprint_wrappers=1", name},
                    folder.path());
    };
    const auto soxed = [&](const std::string& name) {
        std::string said;
        for (const char* what : {"-r", "-c", "-s", "-b", "-e"})
            said += told({"/usr/bin/sox", "--i", what, name}, folder.path());
        return said;
    };
    const std::string wav_probe = probed("take.wav");
    EXPECT_NE(wav_probe.find("duration_ts=60000\n"), std::string::npos) << wav_probe;
    EXPECT_NE(wav_probe.find("TAG:comment=seed: 21\n"), std::string::npos) << wav_probe;
    EXPECT_EQ(probed("long.wav"), wav_probe);
    const std::string wav_sox = soxed("take.wav");
    EXPECT_EQ(wav_sox, "1000\n2\n60000\n24\nSigned Integer PCM\n");
    EXPECT_EQ(soxed("long.wav"), wav_sox);
}

}  // namespace
}  // namespace quorvane
