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

struct sf_private_tag;

namespace quorvane {

// The most sample data a take's file holds as WAV: its sizes are 32-bit, and the largest header a
// take has takes the rest. Every single take fits (the render's plan refuses a longer one).
inline constexpr std::uint64_t max_wav_data_bytes = max_take_data_bytes;

class BufferedFile;

// A WAV file that appears at its path only when committed (a ReplacementFile). Destroyed
// without commit, it leaves whatever was at the path untouched. Samples are 64-bit reals with
// +-1.0 as full scale, converted to the format exactly as libsndfile converts them: either by
// libsndfile (write) or ahead, on any thread, by encode (write_encoded), with the same bytes.
// One channel makes the plain mono file takes always were; two make a WAVE_FORMAT_EXTENSIBLE
// file whose channel mask names front left and front right, so that players and tools know the
// sides instead of guessing them. Two-channel samples come interleaved, left first, and every
// write holds whole frames.
//
// A take told to be longer than `wav_limit_bytes` of sample data (`frames` of `channels`
// samples) is written as RF64 instead, whose ds64 chunk holds the 64-bit sizes that a WAV file's
// 32-bit ones cannot: always WAVE_FORMAT_EXTENSIBLE (libsndfile's RF64 writes no other; one
// channel is front centre), with the same LIST/INFO and recipe chunks, and without the PEAK and
// fact chunks libsndfile adds to a float WAV file. A take of unknown length (0 frames) is WAV.
class WavOutput {
public:
    WavOutput(const std::string& path, std::int64_t sr, SampleFormat format, int channels = 1,
              std::int64_t frames = 0, std::uint64_t wav_limit_bytes = max_wav_data_bytes);
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // Records the take's recipe (take_recipe.h) in the file's header; before the first write.
    void record_recipe(std::string_view patch_card, std::uint64_t seed, const TakeEnds& ends = {},
                       double stereo_width = 0, const RecordedPiece& piece = {});
    void write(std::span<const double> samples);

    // Room that encode needs for `count` samples, in bytes.
    static std::size_t encoded_bytes(std::size_t count) { return count * 4; }
    // The samples in the file's format, into `to` (encoded_bytes long, 4-byte aligned): the
    // conversion libsndfile makes in write, done by the caller's thread, many at once. Safe to
    // call from several threads while another writes.
    void encode(std::span<const double> samples, std::byte* to) const;
    // Writes `count` samples that encode made.
    void write_encoded(const std::byte* from, std::size_t count);

    void commit();

private:
    // Fails the file with the system's or libsndfile's reason unless all was written.
    void check_written(std::int64_t wanted, std::int64_t written);

    ReplacementFile file_;
    std::unique_ptr<BufferedFile> out_;  // libsndfile's output, gathered into large writes
    sf_private_tag* sound_ = nullptr;  // libsndfile's handle
    const SampleFormat format_;
    const bool rf64_;
    bool committed_ = false;
};

}  // namespace quorvane
