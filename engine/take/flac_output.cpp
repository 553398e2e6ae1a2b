#include "flac_output.h"

#include "base/error.h"
#include "buffered_file.h"
#include "flac_frames.h"
#include "flac_recipe.h"
#include "kernels/vector_math.h"
#include "take_container.h"
#include "take_recipe.h"

#include <FLAC/export.h>
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

// libFLAC exports this, and its makers keep it as it is for the programs that declare it
// themselves, as its header leaves it out: a stretch's encoder has no use for the MD5 of its own
// samples, which costs a sixth of its time; the stream's is summed once, in order.
extern "C" FLAC_API FLAC__bool FLAC__stream_encoder_set_do_md5(FLAC__StreamEncoder* encoder,
                                                                FLAC__bool value);

namespace quorvane {
namespace {

// The `flac` tool's default: within a few per cent of its smallest files at a fraction of the time.
constexpr unsigned compression_level = 5;
constexpr std::int64_t seek_point_seconds = 10;
// FLAC blocks a stretch: 64 of the default level's 4096 frames, 256 KiB of a mono take's whole
// numbers, a few milliseconds' compressing.
constexpr std::int64_t blocks_per_stretch = 64;

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

// Every encoder of a take the same: the header's and each stretch's.
struct Settings {
    unsigned channels;
    unsigned bits;
    std::uint32_t rate;
    bool subset;
};

Encoder new_encoder(const Settings& s) {
    Encoder e(FLAC__stream_encoder_new());
    if (!e) throw std::bad_alloc();
    if (!(FLAC__stream_encoder_set_channels(e.get(), s.channels) &&
          FLAC__stream_encoder_set_bits_per_sample(e.get(), s.bits) &&
          FLAC__stream_encoder_set_sample_rate(e.get(), s.rate) &&
          FLAC__stream_encoder_set_streamable_subset(e.get(), s.subset) &&
          FLAC__stream_encoder_set_compression_level(e.get(), compression_level)))
        return nullptr;
    return e;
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

// What an encoder writes, and where each of its frames starts; the metadata (written with 0
// samples) only when asked for.
struct Written {
    bool metadata = false;
    std::vector<std::byte> bytes;
    std::vector<std::size_t> frame_starts;
};

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                        size_t bytes, uint32_t samples, uint32_t, void* user) {
    Written& w = *static_cast<Written*>(user);
    if (samples == 0 && !w.metadata) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (samples > 0) w.frame_starts.push_back(w.bytes.size());
    const auto* from = reinterpret_cast<const std::byte*>(buffer);
    w.bytes.insert(w.bytes.end(), from, from + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The block size the level resolves to, which libFLAC tells only once an encoder has begun.
std::int64_t resolved_blocksize(const Settings& s) {
    const Encoder probe = new_encoder(s);
    Written ignored;
    if (!probe || FLAC__stream_encoder_init_stream(probe.get(), on_write, nullptr, nullptr, nullptr,
                                                   &ignored) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return 0;
    return FLAC__stream_encoder_get_blocksize(probe.get());
}

void put_big_endian(std::byte* to, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) to[i] = static_cast<std::byte>(value & 0xFF);
}

}  // namespace

// The stream's metadata as libFLAC writes it (fLaC, STREAMINFO, the comments, the seek table's
// template), and what the frames written tell to complete it.
struct FlacOutput::Header {
    Settings settings{};
    Encoder encoder;  // the header's, never given a sample
    FLAC__StreamMetadata* tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata* seek_table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    std::int64_t blocksize = 0;

    std::vector<std::byte> bytes;
    std::size_t points_at = 0;  // where the seek table's points start in bytes
    std::vector<FLAC__StreamMetadata_SeekPoint> points;
    std::size_t next_point = 0;
    std::uint64_t frames = 0;       // written
    std::uint64_t frame_bytes = 0;  // written
    std::uint32_t min_frame = 0, max_frame = 0;

    ~Header() {
        encoder.reset();  // before the metadata it was given
        if (tags != nullptr) FLAC__metadata_object_delete(tags);
        if (seek_table != nullptr) FLAC__metadata_object_delete(seek_table);
    }
};

// The MD5 of the samples as libFLAC sums them: interleaved, little-endian, in the file's bytes per
// sample. (OpenSSL's: libFLAC keeps its own to itself.)
struct FlacOutput::Checksum {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Checksum() { EVP_MD_CTX_free(context); }
};

FlacOutput::FlacOutput(const std::string& path, std::int64_t sr, SampleFormat take_format,
                       std::int64_t total_samples, int channels)
    : file_(checked_path(path, sr)),
      out_(std::make_unique<BufferedFile>(file_.fd())),
      header_(std::make_unique<Header>()),
      checksum_(std::make_unique<Checksum>()),
      format_(file_sample_format(TakeContainer::flac, take_format)),
      channels_(static_cast<unsigned>(channels)),
      rate_(static_cast<std::uint32_t>(sr)),
      total_samples_(total_samples) {
    Header& h = *header_;
    if (h.tags == nullptr || h.seek_table == nullptr || checksum_->context == nullptr)
        throw std::bad_alloc();
    if (EVP_DigestInit_ex(checksum_->context, EVP_md5(), nullptr) != 1)
        file_.fail("OpenSSL has no MD5 for the FLAC stream's checksum.");
    // The subset's rates are those a frame header can name; others (rare rates above 48 kHz)
    // are still valid FLAC, which players read from STREAMINFO.
    h.settings = Settings{channels_, format_ == SampleFormat::pcm16 ? 16u : 24u, rate_,
                          FLAC__format_sample_rate_is_subset(rate_) != 0};
    h.encoder = new_encoder(h.settings);
    bool ok = h.encoder != nullptr;
    if (ok && total_samples > 0) {
        const auto total = static_cast<FLAC__uint64>(total_samples);
        ok = FLAC__stream_encoder_set_total_samples_estimate(h.encoder.get(), total) &&
             FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                 h.seek_table, static_cast<std::uint32_t>(seek_point_seconds * sr), total) &&
             FLAC__metadata_object_seektable_template_sort(h.seek_table, /*compact=*/true);
    }
    h.blocksize = ok ? resolved_blocksize(h.settings) : 0;
    if (h.blocksize <= 0) file_.fail("libFLAC refused the take's format.");
}

FlacOutput::~FlacOutput() = default;  // the ReplacementFile then removes what was written

void FlacOutput::record_recipe(std::string_view patch_card, std::uint64_t seed,
                               const TakeEnds& ends, double stereo_width,
                               const RecordedPiece& piece) {
    if (patch_card.empty()) return;
    check_recordable(patch_card);
    try {
        add_tag(header_->tags, flac_software_tag, take_software());
        if (const std::optional<std::string> comment = take_comment(patch_card, seed))
            add_tag(header_->tags, flac_comment_tag, *comment);
        add_tag(header_->tags, flac_recipe_tag,
                recipe_chunk_text(patch_card, seed, ends, stereo_width, piece));
    } catch (const Error& e) {
        file_.fail(e.what());
    }
}

void FlacOutput::start() {
    Header& h = *header_;
    FLAC__StreamMetadata* blocks[] = {h.tags, h.seek_table};
    const unsigned count = h.seek_table->data.seek_table.num_points > 0 ? 2 : 1;
    if (!FLAC__stream_encoder_set_metadata(h.encoder.get(), blocks, count))
        fail_encoding("libFLAC refused the take's metadata");
    Written written;
    written.metadata = true;
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        h.encoder.get(), on_write, nullptr, nullptr, nullptr, &written);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        file_.fail(std::string("libFLAC: ") + FLAC__StreamEncoderInitStatusString[status] + ".");
    h.bytes = std::move(written.bytes);
    written.metadata = false;  // what finish may write of an empty stream is not ours
    FLAC__stream_encoder_finish(h.encoder.get());
    // The metadata blocks after "fLaC": a byte of flags and type, three of length, then the block.
    for (std::size_t at = 4; at + 4 <= h.bytes.size();) {
        const auto flags = static_cast<unsigned>(h.bytes[at]);
        const std::size_t length = (static_cast<std::size_t>(h.bytes[at + 1]) << 16) |
                                   (static_cast<std::size_t>(h.bytes[at + 2]) << 8) |
                                   static_cast<std::size_t>(h.bytes[at + 3]);
        if ((flags & 0x7F) == FLAC__METADATA_TYPE_SEEKTABLE) h.points_at = at + 4;
        at += 4 + length;
        if ((flags & 0x80) != 0) break;
    }
    const FLAC__StreamMetadata_SeekTable& table = h.seek_table->data.seek_table;
    h.points.assign(table.points, table.points + table.num_points);
    if (h.bytes.size() < 42 || (!h.points.empty() && h.points_at == 0))
        fail_encoding("libFLAC wrote no header");
    if (!out_->write(h.bytes.data(), h.bytes.size())) fail_encoding("");
    started_ = true;
}

void FlacOutput::fail_encoding(const std::string& why) {
    if (out_->error() != 0) file_.fail(std::string(std::strerror(out_->error())) + ".");
    file_.fail(why + ".");
}

void FlacOutput::encode(std::span<const double> samples, std::span<std::int32_t> to) const {
    // The WAV file's own rounding (wav_output.cpp): x * 0x7FFF or x * 0x7FFFFF to the nearest
    // whole number, here kept right-justified, as libFLAC takes it.
    const double scale = format_ == SampleFormat::pcm16 ? 1.0 * 0x7FFF : 1.0 * 0x7FFFFF;
    round_scaled(samples, scale, to);
}

void FlacOutput::encode(std::span<const double> samples, std::byte* to) const {
    encode(samples, std::span(reinterpret_cast<std::int32_t*>(to), samples.size()));
}

std::int64_t FlacOutput::stretch_frames() const { return blocks_per_stretch * header_->blocksize; }

FlacStretch FlacOutput::compress_stretch(std::int64_t first,
                                         std::span<const std::int32_t> samples) const {
    const Encoder encoder = new_encoder(header_->settings);
    if (!encoder || !FLAC__stream_encoder_set_do_md5(encoder.get(), false))
        file_.fail("libFLAC refused the take's format.");
    Written written;
    written.bytes.reserve(samples.size() * 3);  // at most the samples' own bytes, nearly always
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        encoder.get(), on_write, nullptr, nullptr, nullptr, &written);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        file_.fail(std::string("libFLAC: ") + FLAC__StreamEncoderInitStatusString[status] + ".");
    if (!FLAC__stream_encoder_process_interleaved(encoder.get(), samples.data(),
                                                  static_cast<std::uint32_t>(samples.size() /
                                                                             channels_)) ||
        !FLAC__stream_encoder_finish(encoder.get()))
        file_.fail(std::string("libFLAC: ") +
                   FLAC__stream_encoder_get_resolved_state_string(encoder.get()) + ".");
    FlacStretch out;
    out.frames.reserve(written.bytes.size() + 8 * written.frame_starts.size());
    const auto number = static_cast<std::uint64_t>(first / header_->blocksize);
    written.frame_starts.push_back(written.bytes.size());
    for (std::size_t k = 0; k + 1 < written.frame_starts.size(); ++k) {
        const std::size_t from = out.frames.size();
        append_renumbered_frame(std::span(written.bytes)
                                    .subspan(written.frame_starts[k],
                                             written.frame_starts[k + 1] - written.frame_starts[k]),
                                number + k, out.frames);
        out.frame_bytes.push_back(static_cast<std::uint32_t>(out.frames.size() - from));
    }
    return out;
}

std::size_t FlacOutput::checksum_bytes(std::size_t count) const {
    return count * (format_ == SampleFormat::pcm16 ? 2 : 3);
}

void FlacOutput::pack_for_checksum(std::span<const std::int32_t> samples,
                                   std::span<std::byte> to) const {
    const auto pack = [&]<std::size_t bytes>() {
        std::byte* p = to.data();
        for (const std::int32_t x : samples)
            for (std::size_t b = 0; b < bytes; ++b)
                *p++ = static_cast<std::byte>(static_cast<std::uint32_t>(x) >> (8 * b));
    };
    if (format_ == SampleFormat::pcm16)
        pack.operator()<2>();
    else
        pack.operator()<3>();
}

void FlacOutput::add_to_checksum(std::span<const std::byte> packed) {
    if (EVP_DigestUpdate(checksum_->context, packed.data(), packed.size()) != 1)
        fail_encoding("OpenSSL could not sum the samples");
}

void FlacOutput::write_stretch(const FlacStretch& stretch) {
    if (!started_) start();
    Header& h = *header_;
    // The seek points each frame holds, as libFLAC fills its template in.
    const auto blocksize = static_cast<std::uint64_t>(h.blocksize);
    for (const std::uint32_t bytes : stretch.frame_bytes) {
        const std::uint64_t first = h.frames * blocksize;
        for (; h.next_point < h.points.size() &&
               h.points[h.next_point].sample_number <= first + blocksize - 1;
             ++h.next_point) {
            FLAC__StreamMetadata_SeekPoint& p = h.points[h.next_point];
            if (p.sample_number >= first)
                p = FLAC__StreamMetadata_SeekPoint{first, h.frame_bytes,
                                                   static_cast<std::uint32_t>(blocksize)};
        }
        h.min_frame = h.frames == 0 ? bytes : std::min(h.min_frame, bytes);
        h.max_frame = std::max(h.max_frame, bytes);
        h.frame_bytes += bytes;
        ++h.frames;
    }
    if (!out_->write(stretch.frames.data(), stretch.frames.size()))
        fail_encoding("the file could not be written");
}

void FlacOutput::write_encoded(const std::int32_t* from, std::size_t count) {
    std::vector<std::byte> packed(checksum_bytes(count));
    pack_for_checksum(std::span(from, count), packed);
    add_to_checksum(packed);
    pending_.insert(pending_.end(), from, from + count);
    const auto stretch = static_cast<std::size_t>(stretch_frames()) * channels_;
    std::size_t at = 0;
    for (; pending_.size() - at >= stretch; at += stretch) {
        const std::span<const std::int32_t> samples(pending_.data() + at, stretch);
        const auto first = static_cast<std::int64_t>(header_->frames) * header_->blocksize;
        write_stretch(compress_stretch(first, samples));
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

void FlacOutput::commit() {
    if (!started_) start();
    if (!pending_.empty()) {
        const auto first = static_cast<std::int64_t>(header_->frames) * header_->blocksize;
        write_stretch(compress_stretch(first, pending_));
        pending_.clear();
    }
    Header& h = *header_;
    // STREAMINFO (after "fLaC" and its block header): the frame sizes at bytes 4 and 7 of it,
    // 24 bits each, and the MD5 at 18.
    std::byte* info = h.bytes.data() + 8;
    put_big_endian(info + 4, h.min_frame, 3);
    put_big_endian(info + 7, h.max_frame, 3);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(checksum_->context, reinterpret_cast<unsigned char*>(info + 18),
                           &length) != 1 ||
        length != 16)
        fail_encoding("OpenSSL could not sum the samples");
    // The seek points: sample number, offset from the first frame, samples of the frame.
    for (std::size_t i = 0; i < h.points.size(); ++i) {
        std::byte* p = h.bytes.data() + h.points_at + 18 * i;
        put_big_endian(p, h.points[i].sample_number, 8);
        put_big_endian(p + 8, h.points[i].stream_offset, 8);
        put_big_endian(p + 16, h.points[i].frame_samples, 2);
    }
    if (out_->seek(0, SEEK_SET) != 0 || !out_->write(h.bytes.data(), h.bytes.size()) ||
        !out_->flush() || out_->error() != 0)
        fail_encoding("the file could not be written");
    file_.commit();
}

}  // namespace quorvane
