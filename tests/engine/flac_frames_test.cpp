// FLAC frames given their place in another stream: the numbers every length of their code
// takes, and the CRCs that cover them, as libFLAC's decoder reads them.

#include "take/flac_frames.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace quorvane;

std::span<const std::byte> bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// The format's CRCs, by their usual check value: the CRC of "123456789".
TEST(FlacFrames, CrcsAreTheFormats) {
    EXPECT_EQ(flac_crc8(bytes("123456789")), 0xF4);
    EXPECT_EQ(flac_crc16(bytes("123456789")), 0xFEE8);
    EXPECT_EQ(flac_crc8({}), 0);
    EXPECT_EQ(flac_crc16({}), 0);
}

struct Stream {
    std::vector<std::byte> header;  // fLaC and STREAMINFO
    std::vector<std::byte> frame;   // the one frame
};

// A stream of one frame of 16-bit stereo noise at 44100 Hz, as libFLAC makes it.
Stream one_frame_stream() {
    std::vector<FLAC__int32> samples(2 * 4096);
    std::uint32_t x = 1;
    for (FLAC__int32& s : samples)
        s = static_cast<FLAC__int32>((x = x * 1664525 + 1013904223) >> 17) - 16384;
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
    FLAC__stream_encoder_set_compression_level(e, 5);
    Stream s;
    const auto on_write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n,
                             uint32_t frames, uint32_t, void* user) {
        Stream& s = *static_cast<Stream*>(user);
        std::vector<std::byte>& to = frames == 0 ? s.header : s.frame;
        const auto* p = reinterpret_cast<const std::byte*>(buffer);
        to.insert(to.end(), p, p + n);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    EXPECT_EQ(FLAC__stream_encoder_init_stream(e, on_write, nullptr, nullptr, nullptr, &s),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    FLAC__stream_encoder_process_interleaved(e, samples.data(), 4096);
    FLAC__stream_encoder_finish(e);
    FLAC__stream_encoder_delete(e);
    return s;
}

struct Read {
    std::vector<std::byte> bytes;
    std::size_t at = 0;
    std::vector<std::uint64_t> numbers;  // of the frames read
    int errors = 0;
};

// The frame numbers libFLAC's decoder reads in `stream`, and how many frames it found damaged.
Read decode(std::vector<std::byte> stream) {
    Read r;
    r.bytes = std::move(stream);
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    const auto on_read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* n,
                            void* user) {
        Read& r = *static_cast<Read*>(user);
        *n = std::min(*n, r.bytes.size() - r.at);
        std::memcpy(buffer, r.bytes.data() + r.at, *n);
        r.at += *n;
        return *n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                       : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    };
    const auto on_frame = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                             const FLAC__int32* const[], void* user) {
        // The decoder hands on where the frame starts: its number times the block size.
        static_cast<Read*>(user)->numbers.push_back(frame->header.number.sample_number /
                                                    frame->header.blocksize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto on_error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus,
                             void* user) { ++static_cast<Read*>(user)->errors; };
    FLAC__stream_decoder_init_stream(d, on_read, nullptr, nullptr, nullptr, nullptr, on_frame,
                                     nullptr, on_error, &r);
    FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
    return r;
}

// Every length the frame number's code takes, from one byte to six, at its ends.
TEST(FlacFrames, RenumberedFramesReadAsTheirNewNumbers) {
    const Stream s = one_frame_stream();
    ASSERT_FALSE(s.frame.empty());
    for (const std::uint64_t n : {0ull, 1ull, 127ull, 128ull, 2047ull, 2048ull, 65535ull,
                                  65536ull, 2097151ull, 2097152ull, 67108863ull, 67108864ull,
                                  2147483647ull}) {
        SCOPED_TRACE(n);
        std::vector<std::byte> stream = s.header;
        append_renumbered_frame(s.frame, n, stream);
        const Read r = decode(stream);
        EXPECT_EQ(r.errors, 0);
        EXPECT_EQ(r.numbers, std::vector<std::uint64_t>{n});
    }
    std::vector<std::byte> stream = s.header;
    EXPECT_THROW(append_renumbered_frame(s.header, 1, stream), std::exception);  // no frame
}

}  // namespace
