#pragma once

#include "take_recipe.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// What a lossy preview (Ogg Vorbis, Ogg Opus or MP3, take_container.h) records of how its take
// was made, in the tags libsndfile writes ahead of its sound:
//
//     Ogg Vorbis   SOFTWARE=Quorvane 0.2.0 (libsndfile-1.2.0)   COMMENT=<the recipe>
//     Ogg Opus     ENCODER=Quorvane 0.2.0 (libsndfile-1.2.0)    COMMENT=<the recipe>
//     MP3          an ID3v2 comment (COMM) of the recipe; no software tag (LAME names itself)
//
// The recipe is exactly the text of a WAV take's "qrcp" chunk (take_recipe.h), checked as it is,
// and read by the one rule for every container (take_recipe_of_tags). Its sound is the take's
// through a lossy codec, at the take's rate or resampled (preview_format.h): a preview loads as
// its recipe, with a line that says so, and is never compared with the take sample by sample.

// Whether the bytes begin as an Ogg stream does (its first page): the file is then read as a
// preview, whatever its name.
bool looks_like_ogg(std::string_view first_bytes);

// Whether the bytes begin with an MPEG audio frame's header: its 11 sync bits, and a version,
// layer, bit rate and sample rate that exist. Reads the first 4 bytes.
bool looks_like_mpeg_audio(std::string_view first_bytes);

// The longest ID3v2 tag ahead of MPEG audio that a preview's reader takes: a preview's own is
// tens of KiB at most; others may hold pictures.
inline constexpr std::size_t max_preview_tag_bytes = std::size_t{16} << 20;

// Whether the bytes, which begin with an ID3v2 tag (flac_recipe.h's id3v2_tag_bytes), go on as
// MPEG audio after it, as an MP3 file does. Reads the tag and 4 bytes after it.
bool mpeg_audio_follows_id3v2(std::string_view bytes);

// What a preview's reader needs of a file: its first bytes, where its tags and the first of its
// sound stand (an ID3v2 tag and 64 KiB after it; 1 MiB of an Ogg stream), and its whole length,
// which an MP3 file's first frame gives too and its decoder holds against the file's.
struct PreviewBytes {
    std::string head;
    std::uint64_t length = 0;
};

// The bytes of a preview from `fd` (a file, which is sought in, or a pipe, a FIFO or a device,
// which is read to its end), `first_bytes` being what was read of it already. Throws Error when
// it cannot be read; Cancelled when `cancel` is raised while it waits.
PreviewBytes read_preview_bytes(int fd, std::string first_bytes,
                                const std::atomic<bool>* cancel = nullptr);
// The same of a file's bytes.
PreviewBytes preview_bytes_of(std::string_view bytes);

// The recipe of a preview from its bytes (above), as libsndfile reads its tags and channels.
// Throws Error with a readable text that does not name the file when libsndfile cannot read it,
// it is another kind of Ogg or MPEG file, records no Quorvane patch, or records one that was
// altered, as read_take_recipe does. Its warnings end with the line that says it is a lossy
// preview.
TakeRecipe preview_take_recipe(const PreviewBytes& bytes);

}  // namespace quorvane
