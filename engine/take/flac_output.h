#pragma once

#include "files/replacement_file.h"
#include "take_value/sample_format.h"
#include "take_value/take_ends.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

class BufferedFile;

// A FLAC file of one or two channels (libFLAC, at the `flac` tool's default compression level, with
// a seek table every 10 s) that appears at its path only when committed (a ReplacementFile).
// Destroyed without commit, it leaves whatever was at the path untouched. It holds 16- or 24-bit
// samples, a float take's at 24 bits (take_container.h). Samples are 64-bit reals with +-1.0 as
// full scale, converted by encode exactly as the WAV file of the same depth converts them, so the
// two decode to the same whole numbers; encode may run on any thread, while write_encoded
// compresses on the caller's thread (a few times as long as making the drone on all cores takes:
// keep it off the threads that make it). Two-channel samples come interleaved, left first, as a
// stereo WAV take holds them, and every write holds whole frames; `total_samples` counts frames.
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
                       double stereo_width = 0);

    // Room that encode needs for `count` samples, in bytes.
    static std::size_t encoded_bytes(std::size_t count) { return count * 4; }
    // The samples as whole numbers at the file's depth, into `to` (encoded_bytes long, 4-byte
    // aligned). Safe to call from several threads while another writes.
    void encode(std::span<const double> samples, std::byte* to) const;
    // Compresses and writes `count` samples (whole frames) that encode made.
    void write_encoded(const std::int32_t* from, std::size_t count);

    // Completes the stream (its last frame, then the header's sizes, checksum and seek table) and
    // puts the file in place.
    void commit();

private:
    struct Encoder;  // libFLAC's encoder and the metadata it writes

    void start();
    [[noreturn]] void fail_encoding();

    ReplacementFile file_;
    std::unique_ptr<BufferedFile> out_;
    std::unique_ptr<Encoder> encoder_;
    const SampleFormat format_;  // the file's (take_container.h): pcm16 or pcm24
    const unsigned channels_;
    bool started_ = false;
};

}  // namespace quorvane
