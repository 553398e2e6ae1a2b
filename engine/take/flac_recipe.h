#pragma once

#include "take_recipe.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// What a FLAC take records about how it was made, in its Vorbis comments (which `metaflac
// --list` and ffprobe show), ahead of the samples:
//
//     ENCODER=Quorvane 0.2.0            the software, as a WAV take's INFO chunk names it
//     COMMENT=seed: 42\n{ ...card... }  for people, as a WAV take's INFO comment (when short
//                                       enough for that)
//     QUORVANE_RECIPE=quorvane-recipe 1\nseed 42\n...\ncheck 89abcdef\n\n{ ...card... }
//
// QUORVANE_RECIPE holds exactly the text of a WAV take's "qrcp" chunk (take_recipe.h), checked as
// it is. ENCODER, COMMENT and QUORVANE_RECIPE are read by the rule a WAV take's software, comment
// and recipe chunk are read by (take_recipe.h): the checked recipe is the take.
inline constexpr const char* flac_software_tag = "ENCODER";
inline constexpr const char* flac_comment_tag = "COMMENT";
inline constexpr const char* flac_recipe_tag = "QUORVANE_RECIPE";

// Whether the bytes begin as a FLAC stream does: the file is then read as a take, whatever its
// name.
bool looks_like_flac(std::string_view first_bytes);

// The length of the ID3v2 tag the bytes begin with, its header and footer included, as some
// tools put ahead of a FLAC stream (players and libFLAC pass over it); nothing when they begin
// with none. Reads the first 10 bytes.
std::optional<std::size_t> id3v2_tag_bytes(std::string_view first_bytes);

// The most metadata a FLAC take's reader takes, in bytes: a take's recipe and seek table are
// tens of KiB at most.
inline constexpr std::size_t max_flac_header_bytes = std::size_t{1} << 20;

// What a FLAC take's reader needs of a file, from one pass over it: the stream's metadata, any
// ID3v2 tag ahead of it passed over, and the stream's last bytes, where its last frames tell
// whether it holds all its samples.
struct FlacTakeBytes {
    // "fLaC" and the metadata blocks; all there are when the file ends within them. When no
    // FLAC stream follows an ID3v2 tag, the bytes after the tag (at least 4 of them, when
    // there are): no FLAC stream begins so.
    std::string header;
    std::string tail;  // the last bytes after the metadata (all of them when they are few)
};

// The bytes of a FLAC take from `fd` (a file, a pipe, a FIFO or a device), `first_bytes` being
// what was read of it already: a file is sought in, anything else read to its end. Throws Error
// when it cannot be read or its metadata is longer than a take's; Cancelled when `cancel` is
// raised while it waits.
FlacTakeBytes read_flac_take_bytes(int fd, std::string first_bytes,
                                   const std::atomic<bool>* cancel = nullptr);
// The same of a file's bytes (its metadata at least).
FlacTakeBytes flac_take_bytes_of(std::string_view bytes);

// The recipe of the FLAC file at `path`; of one's bytes as read above; or of a FLAC file's bytes
// (its metadata at least: the recipe stands before the samples). Throws Error with a readable
// text that does not name the file when it cannot be read, is no FLAC stream libFLAC reads,
// records no Quorvane patch, or records one that was altered, as read_take_recipe does; by the
// rule for both containers (take_recipe.h), a stream that ends before the samples its metadata
// gives loads with a warning that says its sound is cut short.
TakeRecipe read_flac_take_recipe(const std::string& path);
TakeRecipe flac_take_recipe(const FlacTakeBytes& bytes);
TakeRecipe flac_take_recipe_of_bytes(std::string_view bytes);

}  // namespace quorvane
