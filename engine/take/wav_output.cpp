#include "wav_output.h"

#include "buffered_file.h"
#include "sndfile_io.h"

#include "kernels/simd_path.h"
#include "kernels/vector_math.h"
#include "base/error.h"
#include "take_recipe.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

namespace {

int subtype_of(SampleFormat format) {
    switch (format) {
        case SampleFormat::float32:
            return SF_FORMAT_FLOAT;
        case SampleFormat::pcm24:
            return SF_FORMAT_PCM_24;
        case SampleFormat::pcm16:
            return SF_FORMAT_PCM_16;
    }
    return SF_FORMAT_FLOAT;
}

std::uint64_t sample_bytes(std::int64_t frames, int channels, SampleFormat format) {
    return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) *
           bytes_per_sample(format);
}

}  // namespace

WavOutput::WavOutput(const std::string& path, std::int64_t sr, SampleFormat format, int channels,
                     std::int64_t frames, std::uint64_t wav_limit_bytes)
    : file_(path),
      out_(std::make_unique<BufferedFile>(file_.fd())),
      format_(format),
      rf64_(frames > 0 && sample_bytes(frames, channels, format) > wav_limit_bytes) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sr);
    info.channels = channels;
    // A plain WAV header has no room for a channel mask, and a two-channel file without one
    // leaves its sides to the reader's guess. RF64 is decided here, before the first sample: its
    // header, with room for the 64-bit sizes, is written ahead of the samples and completed at
    // the end (libsndfile's automatic downgrade to WAV stays off, so the choice is the one made).
    const int container = rf64_ ? SF_FORMAT_RF64 : channels == 1 ? SF_FORMAT_WAV : SF_FORMAT_WAVEX;
    info.format = container | subtype_of(format);
    SF_VIRTUAL_IO io = buffered_file_io();
    sound_ = sf_open_virtual(&io, SFM_WRITE, &info, out_.get());
    if (sound_ == nullptr) file_.fail(sf_strerror(nullptr));
    if (channels == 2) {
        int sides[] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
        if (sf_command(sound_, SFC_SET_CHANNEL_MAP_INFO, sides, sizeof sides) != SF_TRUE)
            file_.fail(sf_strerror(sound_));
    }
    // libsndfile's clipping stays off, as it comes: turned on, it would also change the PCM
    // scale from 32767 to 32768 steps per unit. The peak limit keeps every sample within 0.999
    // of full scale, so nothing can wrap round.
}

WavOutput::~WavOutput() {
    if (sound_ != nullptr) sf_close(sound_);  // the ReplacementFile then removes what was written
}

void WavOutput::record_recipe(std::string_view patch_card, std::uint64_t seed,
                              const TakeEnds& ends, double stereo_width,
                              const RecordedPiece& piece) {
    if (patch_card.empty()) return;
    // Set before the first sample, libsndfile writes these chunks ahead of the samples, where a
    // reader of the header alone (a pipe, a player) finds them.
    check_recordable(patch_card);
    std::string recipe = recipe_chunk_text(patch_card, seed, ends, stereo_width, piece);
    SF_CHUNK_INFO chunk{};
    std::memcpy(chunk.id, "qrcp", 4);
    chunk.id_size = 4;
    chunk.datalen = static_cast<unsigned>(recipe.size());
    chunk.data = recipe.data();
    const std::optional<std::string> comment = take_comment(patch_card, seed);
    if (sf_set_string(sound_, SF_STR_SOFTWARE, take_software().c_str()) != 0 ||
        (comment && sf_set_string(sound_, SF_STR_COMMENT, comment->c_str()) != 0) ||
        sf_set_chunk(sound_, &chunk) != SF_ERR_NO_ERROR)
        file_.fail(sf_strerror(sound_));
}

void WavOutput::write(std::span<const double> samples) {
    const auto wanted = static_cast<sf_count_t>(samples.size());
    check_written(wanted, sf_write_double(sound_, samples.data(), wanted));
}

void WavOutput::check_written(std::int64_t wanted, std::int64_t written) {
    if (written != wanted || out_->error() != 0)
        file_.fail(out_->error() != 0 ? std::string(std::strerror(out_->error())) + "."
                                    : sf_strerror(sound_));
}

void WavOutput::encode(std::span<const double> samples, std::byte* to) const {
    // libsndfile's own conversion from 64-bit reals, with its clipping off: the nearest float;
    // x * 0x7FFF or x * 0x7FFFFF rounded to a 32-bit whole number, kept to 16 or 24 bits (its
    // 32-bit entry point takes those from the top three bytes of a word).
    switch (format_) {
        case SampleFormat::float32: {
            auto* out = reinterpret_cast<float*>(to);
            run_on_simd_path([&]() __attribute__((always_inline)) {
                for (std::size_t i = 0; i < samples.size(); ++i)
                    out[i] = static_cast<float>(samples[i]);
            });
            return;
        }
        case SampleFormat::pcm24: {
            auto* out = reinterpret_cast<std::int32_t*>(to);
            round_scaled(samples, 1.0 * 0x7FFFFF, std::span(out, samples.size()));
            run_on_simd_path([&]() __attribute__((always_inline)) {
                for (std::size_t i = 0; i < samples.size(); ++i)
                    out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[i]) << 8);
            });
            return;
        }
        case SampleFormat::pcm16: {
            // Rounded in pieces on the stack, then cut to 16 bits into the front of `to`.
            auto* out = reinterpret_cast<std::int16_t*>(to);
            constexpr std::size_t piece = 1024;
            std::int32_t words[piece];
            for (std::size_t from = 0; from < samples.size(); from += piece) {
                const std::size_t k = std::min(piece, samples.size() - from);
                round_scaled(samples.subspan(from, k), 1.0 * 0x7FFF, std::span(words, k));
                std::int16_t* o = out + from;
                run_on_simd_path([&]() __attribute__((always_inline)) {
                    for (std::size_t i = 0; i < k; ++i) o[i] = static_cast<std::int16_t>(words[i]);
                });
            }
            return;
        }
    }
}

void WavOutput::write_encoded(const std::byte* from, std::size_t count) {
    const auto wanted = static_cast<sf_count_t>(count);
    sf_count_t written = 0;
    switch (format_) {
        case SampleFormat::float32:
            written = sf_write_float(sound_, reinterpret_cast<const float*>(from), wanted);
            break;
        case SampleFormat::pcm24:
            written = sf_write_int(sound_, reinterpret_cast<const int*>(from), wanted);
            break;
        case SampleFormat::pcm16:
            written = sf_write_short(sound_, reinterpret_cast<const short*>(from), wanted);
            break;
    }
    check_written(wanted, written);
}

void WavOutput::commit() {
    const int closed = sf_close(sound_);  // completes the header through the buffer
    sound_ = nullptr;
    const bool flushed = out_->flush();
    if (closed != 0 || !flushed || out_->error() != 0)
        file_.fail(out_->error() != 0 ? std::string(std::strerror(out_->error())) + "."
                                    : sf_error_number(closed));
    // The RIFF sizes are 32-bit: a file past them would be read back wrong, so it never appears.
    if (!rf64_ && out_->tell() > static_cast<sf_count_t>(0xFFFFFFFFull + 8))
        file_.fail("the take is larger than a WAV file can hold (4 GiB).");
    file_.commit();
}

}  // namespace quorvane
