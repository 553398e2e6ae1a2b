// The FLAC take compressed in stretches on many cores: the stream one libFLAC encoder makes of the
// whole take, byte for byte, decoding to the WAV take's samples.

#include "analysis/meter_sink.h"
#include "base/error.h"
#include "flow/take_flow.h"
#include "processors.h"
#include "render_support.h"
#include "support/program_run.h"
#include "take/take_file_sink.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

const std::string card = "{\n  \"base_frequency\": 55\n}";

std::vector<std::byte> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    const auto* p = reinterpret_cast<const std::byte*>(chars.data());
    return {p, p + chars.size()};
}

// The WAV take's samples as whole numbers at its depth.
std::vector<std::int32_t> wav_integers(const std::string& path, int bits) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::int32_t> words(static_cast<std::size_t>(info.frames * info.channels));
    if (f == nullptr) return {};
    sf_read_int(f, words.data(), static_cast<sf_count_t>(words.size()));
    sf_close(f);
    for (std::int32_t& w : words) w >>= 32 - bits;  // libsndfile left-justifies
    return words;
}

// The FLAC file's samples, decoded by libFLAC, which checks every frame's CRCs and the MD5.
struct Decoding {
    std::vector<std::int32_t> samples;
    unsigned channels = 0;
    bool error = false;
};

std::vector<std::int32_t> flac_integers(const std::string& path, bool& ok) {
    Decoding d;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    const auto on_frame = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                             const FLAC__int32* const buffer[],
                             void* user) -> FLAC__StreamDecoderWriteStatus {
        Decoding& d = *static_cast<Decoding*>(user);
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned c = 0; c < frame->header.channels; ++c) d.samples.push_back(buffer[c][i]);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto on_error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus,
                             void* user) { static_cast<Decoding*>(user)->error = true; };
    ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), on_frame, nullptr, on_error, &d) ==
             FLAC__STREAM_DECODER_INIT_STATUS_OK &&
         FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
         FLAC__stream_decoder_finish(decoder) && !d.error;  // finish: false on a wrong MD5
    FLAC__stream_decoder_delete(decoder);
    return d.samples;
}

// A stream in memory that libFLAC may seek back into to complete its header.
struct Memory {
    std::vector<std::byte> bytes;
    std::size_t at = 0;
};

// What one libFLAC encoder makes of the whole take, set as the take's FLAC file is set (the
// `flac` tool's default level, a seek table every 10 s), with the file's own comments.
std::vector<std::byte> one_encoder_stream(const std::string& flac_path,
                                          const std::vector<std::int32_t>& samples, int channels,
                                          int bits, int rate) {
    FLAC__StreamMetadata* tags = nullptr;
    EXPECT_TRUE(FLAC__metadata_get_tags(flac_path.c_str(), &tags));
    const auto frames =
        static_cast<FLAC__uint64>(samples.size() / static_cast<std::size_t>(channels));
    FLAC__StreamMetadata* seek = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
        seek, static_cast<unsigned>(10 * rate), frames);
    FLAC__metadata_object_seektable_template_sort(seek, true);
    FLAC__StreamMetadata* blocks[] = {tags, seek};
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, static_cast<unsigned>(channels));
    FLAC__stream_encoder_set_bits_per_sample(e, static_cast<unsigned>(bits));
    FLAC__stream_encoder_set_sample_rate(e, static_cast<unsigned>(rate));
    FLAC__stream_encoder_set_streamable_subset(e, FLAC__format_sample_rate_is_subset(rate));
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    FLAC__stream_encoder_set_metadata(e, blocks, seek->data.seek_table.num_points > 0 ? 2 : 1);
    Memory m;
    const auto on_write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                             uint32_t, uint32_t, void* user) {
        Memory& m = *static_cast<Memory*>(user);
        if (m.bytes.size() < m.at + bytes) m.bytes.resize(m.at + bytes);
        std::memcpy(m.bytes.data() + m.at, buffer, bytes);
        m.at += bytes;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    const auto on_seek = [](const FLAC__StreamEncoder*, FLAC__uint64 offset, void* user) {
        static_cast<Memory*>(user)->at = static_cast<std::size_t>(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    };
    const auto on_tell = [](const FLAC__StreamEncoder*, FLAC__uint64* offset, void* user) {
        *offset = static_cast<Memory*>(user)->at;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    };
    EXPECT_EQ(FLAC__stream_encoder_init_stream(e, on_write, on_seek, on_tell, nullptr, &m),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(e, samples.data(),
                                                         static_cast<unsigned>(frames)));
    EXPECT_TRUE(FLAC__stream_encoder_finish(e));
    FLAC__stream_encoder_delete(e);
    FLAC__metadata_object_delete(seek);
    FLAC__metadata_object_delete(tags);
    return m.bytes;
}

struct Made {
    std::string wav;
    std::string flac;
    int rate = 0;
};

Made render_both(const test::ScratchFolder& dir, const Take& take, unsigned threads,
                 std::size_t block) {
    Made made{dir.file("take.wav"), dir.file("take.flac"), 0};
    TakeFileSink wav(made.wav, card);
    TakeFileSink flac(made.flac, card);
    TakeSink* const sinks[] = {&wav, &flac};
    RenderControl control;
    control.threads = threads;
    control.block_samples = block;
    made.rate = static_cast<int>(run_take_flow(take, control, sinks).sample_rate);
    return made;
}

// Takes of 16 and 24 bits, mono and stereo, whose lengths end anywhere in a FLAC block and in a
// stretch of the sink's, made by the flow in blocks of every kind of length.
TEST(ParallelFlac, TheFileIsTheStreamOneEncoderMakesOfTheWavTakesSamples) {
    struct Case {
        const char* name;
        std::vector<std::pair<PatchKey, Value>> patch;
        int bits;
        TakeEnds ends;
        double width;
    };
    const Case cases[] = {
        {"16-bit, 8000 Hz", {{PatchKey::bit_depth, "16"}, {PatchKey::sample_rate_switch, "8000"}},
         16, {}, 0},
        {"24-bit stereo, 22050 Hz, every stage",
         {{PatchKey::bit_depth, "24"}, {PatchKey::sample_rate_switch, "22050"},
          {PatchKey::saturation, 4}, {PatchKey::dropouts, 6}, {PatchKey::num_layers, 4}},
         24, {}, 100},
        {"crush 12, 11025 Hz (a rate each frame's header spells out), looped and faded",
         {{PatchKey::bit_depth, "12"}, {PatchKey::sample_rate_switch, "11025"}}, 16,
         {0.5, 1.0, 3}, 37.5},
        {"16-bit at 96 kHz, the stretches of a long take",
         {{PatchKey::bit_depth, "16"}, {PatchKey::sample_rate_switch, "96000"},
          {PatchKey::duration_minutes, 1}, {PatchKey::tape_speed_switch, "DOUBLE"}},
         16, {}, 0},
    };
    // The flow's threads and blocks, and the processors the sink's own threads share.
    struct Split {
        unsigned threads;
        std::size_t block;
        int processors;
    };
    const Split splits[] = {{1, 1000, 1}, {3, 4097, 2}, {0, 0, CPU_SETSIZE}};
    for (const Case& c : cases)
        for (const Split& split : splits) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(split.threads) +
                         " threads, blocks of " + std::to_string(split.block) + ", " +
                         std::to_string(split.processors) + " processors");
            const test::Processors only(split.processors);
            test::ScratchFolder dir;
            const ParamSet patch = test::short_patch(c.patch);
            const Take take{patch, 9, c.ends, c.width};
            const Made made = render_both(dir, take, split.threads, split.block);
            const int channels = c.width > 0 ? 2 : 1;
            const std::vector<std::int32_t> wav = wav_integers(made.wav, c.bits);
            ASSERT_FALSE(wav.empty());
            bool decoded = false;
            EXPECT_TRUE(flac_integers(made.flac, decoded) == wav);
            EXPECT_TRUE(decoded) << "libFLAC found the stream damaged";
            EXPECT_TRUE(bytes_of(made.flac) ==
                        one_encoder_stream(made.flac, wav, channels, c.bits, made.rate));
        }
}

// What other programs make of it: `flac -t` finds every frame and the checksum sound, ffprobe
// reads the stream, and it is as small as the `flac` tool makes the WAV take at its default level.
TEST(ParallelFlac, TheFlacToolAndFfprobeAcceptIt) {
    if (!fs::exists("/usr/bin/flac")) GTEST_SKIP() << "no flac (scripts/install-deps test)";
    test::ScratchFolder dir;
    const ParamSet patch = test::short_patch(
        {{PatchKey::bit_depth, "24"}, {PatchKey::sample_rate_switch, "44100"}});
    for (const double width : {0.0, 100.0}) {
        SCOPED_TRACE(width);
        const Made made = render_both(dir, Take{patch, 4, {}, width}, 0, 0);
        const testing_support::ProgramOutcome tested =
            testing_support::run_program({"/usr/bin/flac", "-t", "take.flac"}, dir.path());
        EXPECT_EQ(tested.status, 0) << tested.err;
        EXPECT_NE(tested.err.find("take.flac: ok"), std::string::npos) << tested.err;
        if (fs::exists("/usr/bin/ffprobe")) {
            const testing_support::ProgramOutcome probed = testing_support::run_program(
                {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                 "stream=codec_name,channels,sample_rate", "-of", "default=noprint_wrappers=1",
                 "take.flac"},
                dir.path());
            EXPECT_EQ(probed.status, 0) << probed.err;
            EXPECT_EQ(probed.out, "codec_name=flac\nsample_rate=44100\nchannels=" +
                                      std::to_string(width > 0 ? 2 : 1) + "\n");
        }
        const testing_support::ProgramOutcome encoded = testing_support::run_program(
            {"/usr/bin/flac", "--silent", "--force", "--no-padding", "take.wav", "-o", "tool.flac"},
            dir.path());
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        const auto ours = static_cast<double>(fs::file_size(made.flac));
        const auto tool = static_cast<double>(fs::file_size(dir.file("tool.flac")));
        EXPECT_LT(ours, tool * 1.01);
        EXPECT_GT(ours, tool * 0.99);
    }
}

// A take whose blocks stop short of its end (a flow that lost its source) fails at finish,
// and leaves no file, instead of waiting for the frames of its last stretch.
TEST(ParallelFlac, ATakeThatEndsShortFailsInsteadOfWaitingForItsEnd) {
    test::ScratchFolder dir;
    TakeFormat format;
    format.sample_rate = 8000;
    format.total_samples = 8000 * 60;
    format.format = SampleFormat::pcm16;
    TakeFileSink flac(dir.file("short.flac"), "");
    MeterSink meter;
    for (TakeSink* sink : std::initializer_list<TakeSink*>{&flac, &meter}) {
        sink->begin(format);
        const std::vector<double> block(4096, 0.25);
        std::vector<std::uint64_t> words((sink->ahead_bytes(block.size()) + 7) / 8);
        const std::span<std::byte> room = std::as_writable_bytes(std::span(words));
        for (std::int64_t first = 0; first < 100000; first += 4096) {
            sink->ahead(first, block, room);
            sink->write(first, block, room);
        }
        EXPECT_THROW(sink->finish(), Error);
        sink->abandon();
    }
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
