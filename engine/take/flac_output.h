#pragma once

#include "files/replacement_file.h"
#include "take_value/sample_format.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class BufferedFile;

// A stretch of a take compressed to FLAC frames, numbered for their place in the take's stream.
struct FlacStretch {
    std::vector<std::byte> frames;
    std::vector<std::uint32_t> frame_bytes;  // the size of each frame, in order
};

// A FLAC file of one or two channels (libFLAC, at the `flac` tool's default compression level, with
// a seek table every 10 s) that appears at its path only when committed (a ReplacementFile).
// Destroyed without commit, it leaves whatever was at the path untouched. It holds 16- or 24-bit
// samples, a float take's at 24 bits (take_container.h). Samples are 64-bit reals with +-1.0 as
// full scale, converted by encode exactly as the WAV file of the same depth converts them, so the
// two decode to the same whole numbers. Two-channel samples come interleaved, left first, as a
// stereo WAV take holds them, and every write holds whole frames; `total_samples` counts frames.
//
// Compressing takes a few times as long as making the drone on all cores, so the take is
// compressed in stretches on many threads at once (compress_stretch, each with an encoder of its
// own, whose frames are the ones a single encoder makes of the whole take) and the stretches are
// written in order (write_stretch). The stream's MD5 runs over the samples in order
// (add_to_checksum), a chain no other core can shorten, so it takes them packed as it reads
// them (pack_for_checksum, on any thread). commit then completes the header (the frame sizes,
// the checksum, the seek table). write_encoded does all of that on the caller's thread.
class FlacOutput {
public:
    // Throws Error, before the file is made, for a rate FLAC cannot hold (over 1048575 Hz).
    FlacOutput(const std::string& path, std::int64_t sr, SampleFormat take_format,
               std::int64_t total_samples, int channels = 1);
    ~FlacOutput();
    FlacOutput(const FlacOutput&) = delete;
    FlacOutput& operator=(const FlacOutput&) = delete;

    // Records the take's recipe in the file's Vorbis comments (flac_recipe.h); before the first
    // write.
    void record_recipe(std::string_view patch_card, std::uint64_t seed, const TakeEnds& ends = {},
                       double stereo_width = 0, const RecordedPiece& piece = {});

    // Room that encode needs for `count` samples, in bytes.
    static std::size_t encoded_bytes(std::size_t count) { return count * 4; }
    // The samples as whole numbers at the file's depth, into `to` (encoded_bytes long, 4-byte
    // aligned). Safe to call from several threads while another writes.
    void encode(std::span<const double> samples, std::byte* to) const;
    void encode(std::span<const double> samples, std::span<std::int32_t> to) const;

    // Frames per stretch: a whole number of FLAC blocks, so that every stretch but the take's
    // last ends with a whole frame.
    std::int64_t stretch_frames() const;
    // Stretch [first, first + samples.size() / channels) of encode's whole numbers; `first` a
    // multiple of stretch_frames(). Safe to call from several threads at once, and beside the
    // writing, once the metadata is recorded.
    FlacStretch compress_stretch(std::int64_t first, std::span<const std::int32_t> samples) const;
    // Writes the stretches in take order.
    void write_stretch(const FlacStretch& stretch);

    // Room that pack_for_checksum needs for `count` samples, in bytes.
    std::size_t checksum_bytes(std::size_t count) const;
    // encode's whole numbers as the MD5 reads them (little-endian, at the file's depth). Safe to
    // call from several threads at once.
    void pack_for_checksum(std::span<const std::int32_t> samples, std::span<std::byte> to) const;
    // Sums every sample of the take, packed, in take order.
    void add_to_checksum(std::span<const std::byte> packed);

    // Compresses and writes `count` samples (whole frames) that encode made, after those before.
    void write_encoded(const std::int32_t* from, std::size_t count);

    // Completes the stream (its last frames, then the header's sizes, checksum and seek table) and
    // puts the file in place.
    void commit();

private:
    struct Header;  // the stream's metadata as libFLAC writes it, and what completes it
    struct Checksum;  // the MD5 of the samples

    void start();
    [[noreturn]] void fail_encoding(const std::string& why);

    ReplacementFile file_;
    std::unique_ptr<BufferedFile> out_;
    std::unique_ptr<Header> header_;
    std::unique_ptr<Checksum> checksum_;
    const SampleFormat format_;  // the file's (take_container.h): pcm16 or pcm24
    const unsigned channels_;
    const std::uint32_t rate_;
    const std::int64_t total_samples_;
    bool started_ = false;
    std::vector<std::int32_t> pending_;  // write_encoded's samples short of a stretch
};

}  // namespace quorvane
