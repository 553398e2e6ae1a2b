#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// What a rendered take records about how it was made, in the WAV file's LIST/INFO chunk ahead of
// the samples, where ffprobe and media players show it: the software (ISFT) "Quorvane" and its
// version, and a comment (ICMT) of a first line "seed: N" followed by the patch exactly as its card
// is written.
struct TakeRecipe {
    std::string software;
    std::string patch_card;
    std::uint64_t seed = 0;
};

// "Quorvane 0.2.0".
std::string take_software();

// The comment a take records for its patch card and seed.
std::string take_comment(std::string_view patch_card, std::uint64_t seed);

// Whether the bytes begin as a RIFF WAVE file does: the file is then read as a take, whatever
// its name.
bool looks_like_wav(std::string_view first_bytes);

// The recipe of the WAV file at `path`, or of a WAV file's bytes (its header at least: the
// recipe stands before the samples). Throws Error with a readable text that does not name the
// file when it cannot be read, is no WAV file libsndfile reads, or records no Quorvane patch.
TakeRecipe read_take_recipe(const std::string& path);
TakeRecipe take_recipe_of_bytes(std::string_view bytes);

}  // namespace quorvane
