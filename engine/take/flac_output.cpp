#include "flac_output.h"

#include "buffered_file.h"
#include "flac_recipe.h"
#include "kernels/vector_math.h"
#include "base/error.h"
#include "take_container.h"
#include "take_recipe.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>
#include <new>
#include <optional>

namespace quorvane {

// libFLAC's encoder with the metadata blocks it writes after its STREAMINFO, which must outlive
// the encoder's finish.
struct FlacOutput::Encoder {
    FLAC__StreamEncoder* stream = FLAC__stream_encoder_new();
    FLAC__StreamMetadata* tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata* seek_table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);

    ~Encoder() {
        if (stream != nullptr) FLAC__stream_encoder_delete(stream);  // finishes an unfinished one
        if (tags != nullptr) FLAC__metadata_object_delete(tags);
        if (seek_table != nullptr) FLAC__metadata_object_delete(seek_table);
    }
};

namespace {

// The `flac` tool's default: within a few per cent of its smallest files at a fraction of the time.
constexpr unsigned compression_level = 5;
constexpr std::int64_t seek_point_seconds = 10;

BufferedFile& file_of(void* user) { return *static_cast<BufferedFile*>(user); }

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                        size_t bytes, uint32_t, uint32_t, void* user) {
    return file_of(user).write(buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                              : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                      void* user) {
    return file_of(user).seek(static_cast<std::int64_t>(offset), SEEK_SET) >= 0
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                      void* user) {
    *offset = static_cast<FLAC__uint64>(file_of(user).tell());
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The path, once the rate is known to fit: a take FLAC cannot hold makes no file at all.
const std::string& checked_path(const std::string& path, std::int64_t sr) {
    if (sr < 1 || sr > static_cast<std::int64_t>(FLAC__MAX_SAMPLE_RATE) ||
        !FLAC__format_sample_rate_is_valid(static_cast<std::uint32_t>(sr)))
        throw Error("A FLAC file holds sample rates up to " +
                    std::to_string(FLAC__MAX_SAMPLE_RATE) + " Hz, and this take's is " +
                    std::to_string(sr) + " Hz: render it to a WAV file instead.");
    return path;
}

void add_tag(FLAC__StreamMetadata* tags, const char* name, const std::string& value) {
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name,
                                                                       value.c_str()) ||
        !FLAC__metadata_object_vorbiscomment_append_comment(tags, entry, /*copy=*/false))
        throw Error("the take's recipe cannot be recorded in a FLAC file's comments.");
}

}  // namespace

FlacOutput::FlacOutput(const std::string& path, std::int64_t sr, SampleFormat take_format,
                       std::int64_t total_samples, int channels)
    : file_(checked_path(path, sr)),
      out_(std::make_unique<BufferedFile>(file_.fd())),
      encoder_(std::make_unique<Encoder>()),
      format_(file_sample_format(TakeContainer::flac, take_format)),
      channels_(static_cast<unsigned>(channels)) {
    Encoder& e = *encoder_;
    if (e.stream == nullptr || e.tags == nullptr || e.seek_table == nullptr) throw std::bad_alloc();
    const auto rate = static_cast<std::uint32_t>(sr);
    // The subset's rates are those a frame header can name; others (rare rates above 48 kHz)
    // are still valid FLAC, which players read from STREAMINFO.
    const unsigned bits = format_ == SampleFormat::pcm16 ? 16 : 24;
    const bool subset = FLAC__format_sample_rate_is_subset(rate);
    bool ok = FLAC__stream_encoder_set_channels(e.stream, channels_) &&
              FLAC__stream_encoder_set_bits_per_sample(e.stream, bits) &&
              FLAC__stream_encoder_set_sample_rate(e.stream, rate) &&
              FLAC__stream_encoder_set_streamable_subset(e.stream, subset) &&
              FLAC__stream_encoder_set_compression_level(e.stream, compression_level);
    if (total_samples > 0) {
        const auto total = static_cast<FLAC__uint64>(total_samples);
        ok = ok && FLAC__stream_encoder_set_total_samples_estimate(e.stream, total) &&
             FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                 e.seek_table, static_cast<std::uint32_t>(seek_point_seconds * sr), total) &&
             FLAC__metadata_object_seektable_template_sort(e.seek_table, /*compact=*/true);
    }
    if (!ok) file_.fail("libFLAC refused the take's format.");
}

FlacOutput::~FlacOutput() = default;  // the ReplacementFile then removes what was written

void FlacOutput::record_recipe(std::string_view patch_card, std::uint64_t seed,
                               const TakeEnds& ends, double stereo_width) {
    if (patch_card.empty()) return;
    check_recordable(patch_card);
    try {
        add_tag(encoder_->tags, flac_software_tag, take_software());
        if (const std::optional<std::string> comment = take_comment(patch_card, seed))
            add_tag(encoder_->tags, flac_comment_tag, *comment);
        add_tag(encoder_->tags, flac_recipe_tag,
                recipe_chunk_text(patch_card, seed, ends, stereo_width));
    } catch (const Error& e) {
        file_.fail(e.what());
    }
}

void FlacOutput::start() {
    Encoder& e = *encoder_;
    FLAC__StreamMetadata* blocks[] = {e.tags, e.seek_table};
    const unsigned count = e.seek_table->data.seek_table.num_points > 0 ? 2 : 1;
    if (!FLAC__stream_encoder_set_metadata(e.stream, blocks, count)) fail_encoding();
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        e.stream, on_write, on_seek, on_tell, nullptr, out_.get());
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        file_.fail(std::string("libFLAC: ") + FLAC__StreamEncoderInitStatusString[status] + ".");
    started_ = true;
}

void FlacOutput::fail_encoding() {
    if (out_->error() != 0) file_.fail(std::string(std::strerror(out_->error())) + ".");
    file_.fail(std::string("libFLAC: ") +
               FLAC__stream_encoder_get_resolved_state_string(encoder_->stream) + ".");
}

void FlacOutput::encode(std::span<const double> samples, std::byte* to) const {
    // The WAV file's own rounding (wav_output.cpp): x * 0x7FFF or x * 0x7FFFFF to the nearest
    // whole number, here kept right-justified, as libFLAC takes it.
    const double scale = format_ == SampleFormat::pcm16 ? 1.0 * 0x7FFF : 1.0 * 0x7FFFFF;
    round_scaled(samples, scale, std::span(reinterpret_cast<std::int32_t*>(to), samples.size()));
}

void FlacOutput::write_encoded(const std::int32_t* from, std::size_t count) {
    if (!started_) start();
    // The same stream from mono samples as process() makes: libFLAC copies either into its
    // own buffer of each channel.
    if (!FLAC__stream_encoder_process_interleaved(encoder_->stream, from,
                                                  static_cast<std::uint32_t>(count / channels_)))
        fail_encoding();
}

void FlacOutput::commit() {
    if (!started_) start();
    if (!FLAC__stream_encoder_finish(encoder_->stream)) fail_encoding();
    if (!out_->flush() || out_->error() != 0) fail_encoding();
    file_.commit();
}

}  // namespace quorvane
