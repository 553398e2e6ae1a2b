/*
 * Gets a preview's recipe from a bounded head of the file and its whole length. read_preview_bytes
 * takes them from a descriptor and preview_bytes_of from memory, both keeping what head_bytes
 * allows; preview_take_recipe then opens them through libsndfile as a file in memory and hands the
 * tags it finds to take_recipe_of_tags. The looks_like functions judge by leading bytes alone, so
 * a match does not mean that the file will open.
 */
#include "preview_recipe.h"

#include "base/error.h"
#include "byte_source.h"
#include "flac_recipe.h"
#include "sndfile_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace quorvane {
namespace {

constexpr std::size_t ogg_head_bytes = std::size_t{1} << 20;
constexpr std::size_t mpeg_head_bytes = std::size_t{64} << 10;  // the first frames, after the tag

struct SoundFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// How many of a preview's first bytes its reader keeps.
std::size_t head_bytes(std::string_view first_bytes) {
    // The tag's stated length is capped, so a header cannot ask for unbounded memory: a tag of
    // 30000 bytes keeps 30000 + 65536 = 95536 bytes, one of 100 MiB only 16 MiB + 64 KiB.
    if (const std::optional<std::size_t> tag = id3v2_tag_bytes(first_bytes))
        return std::min(*tag, max_preview_tag_bytes) + mpeg_head_bytes;
    return looks_like_ogg(first_bytes) ? ogg_head_bytes : mpeg_head_bytes;
}

// The container type alone does not settle it: Ogg or MPEG with another subtype gives nothing,
// which preview_take_recipe reports as an error of its own.
std::optional<TakeContainer> preview_container(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_OGG:
            if (subtype == SF_FORMAT_VORBIS) return TakeContainer::ogg_vorbis;
            if (subtype == SF_FORMAT_OPUS) return TakeContainer::ogg_opus;
            break;
        case SF_FORMAT_MPEG:
            if (subtype == SF_FORMAT_MPEG_LAYER_III) return TakeContainer::mp3;
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> string_of(SNDFILE* file, int type) {
    // The text belongs to libsndfile's handle, so it is copied before the handle closes; a missing
    // tag stays distinct from an empty one.
    const char* text = sf_get_string(file, type);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace

bool looks_like_ogg(std::string_view first_bytes) { return first_bytes.starts_with("OggS"); }

bool looks_like_mpeg_audio(std::string_view first_bytes) {
    if (first_bytes.size() < 4) return false;
    // Where char is signed, a byte 0xFF would read as -1 and never match. FF FB 90 00 passes, with
    // version 3, layer 1, bit rate 9 and sample rate 0; FF FF FF FF fails on bit rate 15.
    const auto* b = reinterpret_cast<const unsigned char*>(first_bytes.data());
    const unsigned version = (b[1] >> 3) & 3;  // 1: reserved
    const unsigned layer = (b[1] >> 1) & 3;    // 0: reserved
    const unsigned bit_rate = b[2] >> 4;       // 15: none
    const unsigned sample_rate = (b[2] >> 2) & 3;  // 3: reserved
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 &&
           bit_rate != 15 && sample_rate != 3;
}

bool mpeg_audio_follows_id3v2(std::string_view bytes) {
    const std::optional<std::size_t> tag = id3v2_tag_bytes(bytes);
    // The size is checked before substr, which throws when it starts past the end; a tag cut short
    // gives false.
    return tag && bytes.size() >= *tag && looks_like_mpeg_audio(bytes.substr(*tag));
}

PreviewBytes read_preview_bytes(int fd, std::string first_bytes, const std::atomic<bool>* cancel) {
    FileSource source(fd, cancel);
    PreviewBytes bytes{std::move(first_bytes)};
    // head_bytes needs the 10 bytes of an ID3v2 header to size the head, and first_bytes may hold
    // fewer.
    if (bytes.head.size() < 10) source.read(bytes.head, 10 - bytes.head.size());
    const std::size_t keep = head_bytes(bytes.head);
    if (bytes.head.size() < keep) source.read(bytes.head, keep - bytes.head.size());
    // Counted before the head is cut, since first_bytes may already exceed `keep`: a 3 MiB Ogg
    // file read whole has length 3 MiB, though 1 MiB of it is kept.
    bytes.length = bytes.head.size() + source.skip(UINT64_MAX);
    if (bytes.head.size() > keep) bytes.head.resize(keep);
    return bytes;
}

PreviewBytes preview_bytes_of(std::string_view bytes) {
    return {std::string(bytes.substr(0, head_bytes(bytes))), bytes.size()};
}

TakeRecipe preview_take_recipe(const PreviewBytes& bytes) {
    const std::string_view head = bytes.head;
    const char* const kind = looks_like_ogg(head) ? "an Ogg" : "an MP3";
    // Read as the file of its whole length, the rest as zero bytes.
    MemorySoundFile m{head,
                      static_cast<sf_count_t>(std::max<std::uint64_t>(bytes.length, head.size()))};
    SF_VIRTUAL_IO io = memory_file_io();
    SF_INFO info{};
    // Declared after `m`, so it is destroyed first: libsndfile closes while the memory it reads
    // through still exists.
    const std::unique_ptr<SNDFILE, SoundFileCloser> file(
        sf_open_virtual(&io, SFM_READ, &info, &m));
    if (!file)
        throw Error(std::string("cannot be read as ") + kind + " file: " + sf_strerror(nullptr));
    const std::optional<TakeContainer> container = preview_container(info.format);
    if (!container)
        throw Error(std::string("cannot be read as a preview: it is ") + kind +
                    " file, but neither Ogg Vorbis, Ogg Opus nor MP3");
    RecordedTags tags;
    tags.container = *container;
    tags.software = string_of(file.get(), SF_STR_SOFTWARE);
    if (std::optional<std::string> comment = string_of(file.get(), SF_STR_COMMENT))
        tags.comments.push_back(std::move(*comment));
    tags.channels = info.channels;
    return take_recipe_of_tags(tags);
}

}  // namespace quorvane
