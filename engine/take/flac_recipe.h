#pragma once

#include "take_recipe.h"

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
// it is: it alone is read back, and a FLAC file without it is no take.
inline constexpr const char* flac_software_tag = "ENCODER";
inline constexpr const char* flac_comment_tag = "COMMENT";
inline constexpr const char* flac_recipe_tag = "QUORVANE_RECIPE";

// Whether the bytes begin as a FLAC stream does: the file is then read as a take, whatever its
// name.
bool looks_like_flac(std::string_view first_bytes);

// The recipe of the FLAC file at `path`, or of a FLAC file's bytes (its metadata at least: the
// recipe stands before the samples). Throws Error with a readable text that does not name the
// file when it cannot be read, is no FLAC stream libFLAC reads, records no Quorvane patch, or
// records one that was altered, as read_take_recipe does.
TakeRecipe read_flac_take_recipe(const std::string& path);
TakeRecipe flac_take_recipe_of_bytes(std::string_view bytes);

}  // namespace quorvane
