#include "flac_recipe.h"

#include "base/error.h"
#include "byte_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

// One read of a stream's metadata and the frames of its tail: the bytes it reads, and what it
// finds.
struct Reading {
    std::string_view bytes;  // the metadata, then the tail
    std::string_view tail;
    std::size_t at = 0;
    std::optional<std::string> software;
    std::vector<std::string> comments;
    std::vector<std::string> recipes;
    int channels = 0;  // STREAMINFO's, which every stream has first
    std::uint64_t sample_rate = 0;
    std::uint64_t total_samples = 0;  // 0: not known
    bool error = false;  // libFLAC found the stream damaged on the way
    // Once the metadata is read: the frames of the stream's tail.
    bool in_frames = false;
    bool frame_damaged = false;        // the frame libFLAC hands over next failed its check
    std::uint64_t samples_reached = 0;  // the end of the last whole frame
};

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

// The value of a comment "NAME=value" when its name is `name` (names are case-insensitive).
std::optional<std::string> value_of(const FLAC__StreamMetadata_VorbisComment_Entry& entry,
                                    const char* name) {
    const auto length = static_cast<std::uint32_t>(std::strlen(name));
    if (!FLAC__metadata_object_vorbiscomment_entry_matches(entry, name, length))
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(entry.entry);
    return std::string(text + length + 1, entry.length - length - 1);
}

void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user) {
    Reading& found = *static_cast<Reading*>(user);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
        found.channels = static_cast<int>(block->data.stream_info.channels);
        found.sample_rate = block->data.stream_info.sample_rate;
        found.total_samples = block->data.stream_info.total_samples;
    }
    if (block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT) return;
    const FLAC__StreamMetadata_VorbisComment& tags = block->data.vorbis_comment;
    for (std::uint32_t i = 0; i < tags.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = tags.comments[i];
        if (auto software = value_of(entry, flac_software_tag); software && !found.software)
            found.software = std::move(software);
        if (auto comment = value_of(entry, flac_comment_tag))
            found.comments.push_back(std::move(*comment));
        if (auto recipe = value_of(entry, flac_recipe_tag))
            found.recipes.push_back(std::move(*recipe));
    }
}

void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    Reading& found = *static_cast<Reading*>(user);
    // In the tail a lost sync is expected where it begins within a frame; a frame whose check
    // fails is handed over all the same (as silence), and not counted.
    if (found.in_frames) {
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
            found.frame_damaged = true;
        return;
    }
    found.error = true;  // all the same to a reader of the header: damaged
}

FLAC__StreamDecoderWriteStatus on_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const[], void* user) {
    Reading& found = *static_cast<Reading*>(user);
    if (found.frame_damaged) {
        found.frame_damaged = false;
    } else if (frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER) {
        found.samples_reached = std::max<std::uint64_t>(
            found.samples_reached, frame->header.number.sample_number + frame->header.blocksize);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                      size_t* bytes, void* user) {
    Reading& m = *static_cast<Reading*>(user);
    if (m.at == m.bytes.size() && !m.tail.empty()) {
        m.bytes = m.tail;
        m.tail = {};
        m.at = 0;
    }
    const std::size_t n = std::min(*bytes, m.bytes.size() - m.at);
    std::memcpy(buffer, m.bytes.data() + m.at, n);
    m.at += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                  : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

Decoder new_decoder() {
    Decoder decoder(FLAC__stream_decoder_new());
    if (!decoder) throw std::bad_alloc();
    FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    return decoder;
}

[[noreturn]] void unreadable(const std::string& why) {
    throw Error("cannot be read as a FLAC file: " + why);
}

// Reads the stream's metadata, hands its recipe to the checks every take's recipe passes, then
// reads the frames of its tail for the samples it reaches.
TakeRecipe recipe_of(FLAC__StreamDecoder* decoder, FLAC__StreamDecoderInitStatus init,
                     Reading& found) {
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        unreadable(std::string("libFLAC: ") + FLAC__StreamDecoderInitStatusString[init] + ".");
    const bool read = FLAC__stream_decoder_process_until_end_of_metadata(decoder);
    if (found.error) unreadable("its header is damaged.");
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
        unreadable("it ends within its header.");
    if (!read)
        unreadable(std::string("libFLAC: ") +
                   FLAC__stream_decoder_get_resolved_state_string(decoder) + ".");
    RecordedTags tags;
    tags.container = TakeContainer::flac;
    tags.software = found.software;
    tags.comments = found.comments;
    tags.recipes = found.recipes;
    tags.channels = found.channels;
    TakeRecipe recipe = take_recipe_of_tags(tags);
    found.in_frames = true;
    FLAC__stream_decoder_process_until_end_of_stream(decoder);  // to the end, or to the damage
    if (found.total_samples > 0 && found.samples_reached < found.total_samples)
        recipe.warnings.push_back(
            cut_short_warning(found.samples_reached, found.total_samples, found.sample_rate));
    return recipe;
}

// A FLAC stream's largest frame as its STREAMINFO gives it (0: not known), from the metadata's
// bytes.
std::size_t largest_frame_bytes(std::string_view header) {
    if (header.size() < 18) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(header.data());
    return std::size_t{b[15]} << 16 | std::size_t{b[16]} << 8 | b[17];
}

// How much of a stream's end is kept: room for its last two frames at least, so that a whole
// frame ends there.
std::size_t tail_bytes(std::string_view header) {
    const std::size_t frame = largest_frame_bytes(header);
    if (frame == 0) return std::size_t{1} << 20;
    return std::clamp<std::size_t>(4 * frame, std::size_t{1} << 16, std::size_t{16} << 20);
}

std::uint32_t big_endian_24(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2];
}

// The one pass over a FLAC take's file: any ID3v2 tag passed over, the metadata kept, the rest
// read to its end for its tail.
FlacTakeBytes walk(ByteSource& source, std::string bytes) {
    FlacTakeBytes take;
    if (bytes.size() < 10) source.read(bytes, 10 - bytes.size());
    if (const std::optional<std::size_t> tag = id3v2_tag_bytes(bytes)) {
        if (bytes.size() >= *tag) {
            bytes.erase(0, *tag);
        } else {
            source.skip(*tag - bytes.size());
            bytes.clear();
        }
    }
    if (bytes.size() < 4) source.read(bytes, 4 - bytes.size());
    if (!looks_like_flac(bytes)) {
        take.header = std::move(bytes);
        return take;
    }
    for (std::size_t at = 4;;) {
        if (bytes.size() < at + 4) source.read(bytes, at + 4 - bytes.size());
        if (bytes.size() < at + 4) break;  // it ends early; libFLAC says so
        const std::size_t end = at + 4 + big_endian_24(bytes.data() + at + 1);
        if (end > max_flac_header_bytes)
            throw Error("a FLAC file whose header is too long for a take's");
        const bool last = (static_cast<unsigned char>(bytes[at]) & 0x80) != 0;
        if (bytes.size() < end) source.read(bytes, end - bytes.size());
        if (last || bytes.size() < end) {
            at = std::min(end, bytes.size());
            take.header = bytes.substr(0, at);
            bytes.erase(0, at);
            break;
        }
        at = end;
    }
    if (take.header.empty()) {
        take.header = std::move(bytes);
        return take;
    }
    // Bytes read past the metadata already, and the end of the rest.
    const std::size_t keep = tail_bytes(take.header);
    std::string rest = source.tail(keep);
    take.tail = rest.size() == keep ? std::move(rest) : bytes + rest;
    if (take.tail.size() > keep) take.tail.erase(0, take.tail.size() - keep);
    return take;
}

}  // namespace

bool looks_like_flac(std::string_view first_bytes) { return first_bytes.starts_with("fLaC"); }

std::optional<std::size_t> id3v2_tag_bytes(std::string_view first_bytes) {
    if (first_bytes.size() < 10 || !first_bytes.starts_with("ID3")) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(first_bytes.data());
    // A version and revision below 0xFF, and a length of four 7-bit bytes.
    if (b[3] == 0xFF || b[4] == 0xFF || ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0)
        return std::nullopt;
    const std::size_t length = std::size_t{b[6]} << 21 | std::size_t{b[7]} << 14 |
                               std::size_t{b[8]} << 7 | b[9];
    const bool footer = (b[5] & 0x10) != 0;
    return 10 + length + (footer ? 10 : 0);
}

FlacTakeBytes read_flac_take_bytes(int fd, std::string first_bytes,
                                   const std::atomic<bool>* cancel) {
    FileSource source(fd, cancel);
    return walk(source, std::move(first_bytes));
}

FlacTakeBytes flac_take_bytes_of(std::string_view bytes) {
    MemorySource source(bytes);
    return walk(source, {});
}

TakeRecipe flac_take_recipe(const FlacTakeBytes& bytes) {
    if (!looks_like_flac(bytes.header))
        unreadable("no FLAC stream follows its ID3v2 tag.");
    const Decoder decoder = new_decoder();
    Reading found;
    found.bytes = bytes.header;
    found.tail = bytes.tail;
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        decoder.get(), on_read, nullptr, nullptr, nullptr, nullptr, on_frame, on_metadata,
        on_error, &found);
    return recipe_of(decoder.get(), init, found);
}

TakeRecipe read_flac_take_recipe(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) unreadable(std::string(std::strerror(errno)) + ".");
    try {
        TakeRecipe recipe = flac_take_recipe(read_flac_take_bytes(fd, {}));
        ::close(fd);
        return recipe;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

TakeRecipe flac_take_recipe_of_bytes(std::string_view bytes) {
    return flac_take_recipe(flac_take_bytes_of(bytes));
}

}  // namespace quorvane
