#pragma once

#include "take_container.h"
#include "take_value/sample_format.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What a rendered take records about how it was made, ahead of the samples, where a reader of the
// header alone (a pipe, a player) finds it.
//
// The recipe proper is a chunk of our own, "qrcp", written through libsndfile's chunk calls and
// read by one walk over the file's chunks (take_chunks.h). It is ASCII text: lines of "name value" ending in a line feed, an empty line, then the
// patch card exactly as the card writer makes it:
//
//     quorvane-recipe 1
//     seed 42
//     fade_out 10
//     stereo 37.5
//     card 455
//     check 89abcdef
//
//     {
//       "base_frequency": 55,
//       ...
//     }
//
// - "quorvane-recipe 1" comes first: the layout's version. A reader refuses another version.
//   Every later layout keeps this first line's form and the check line as they are here, so that a
//   reader tells a later recipe (its check matches) from an altered one (it does not).
// - seed: the render's seed, in decimal. card: the card's length in bytes.
// - fade_in, fade_out, loop: the take's ends (take_ends.h) in seconds, as the shortest decimal
//   text that reads back the same number; each written only when it is not zero, so a take
//   without ends has the recipe takes had before there were ends. A finite number from 0 on.
// - stereo: the width of a stereo take (take_stereo.h) in per cent, the shortest decimal text
//   that reads back the same, after the ends' lines; written only for a width above 0, so a
//   mono take has the recipe takes had before there were stereo takes. A number from 0 to 100.
//   The file's channels must agree with it: two for a width above 0, one otherwise; a take that
//   says one and holds the other is refused as altered.
// - chain, join, then: a piece (take_piece.h), written only for one, so a take alone has the
//   recipe takes had before there were pieces. "chain N" the takes of the first card in a row,
//   "join S" the joins' crossfade in seconds (the shortest decimal text that reads back the same),
//   both before the card line; after it, one "then N BYTES" line for each later part in order,
//   its takes and its card's length. The cards follow the empty line one after another, the first
//   card first, each as long as its line says. The seed is the piece's: each take's own is drawn
//   from it.
// - check: the CRC-32 (zlib's) of the whole recipe with the check line left out, eight lower-case
//   hexadecimal digits, so that it covers the seed, the card and every other line. It is the
//   last line before the empty one.
// - The chunk may end in up to three zero bytes after the card (libsndfile pads chunks to 4).
// - A reader checks first and reads only what the check vouches for: damage anywhere, in a name
//   or the version line too, is told as an alteration, never as a recipe of another kind.
// - Every line tells something the take is made of, so a reader refuses a name it does not know
//   (a newer program's take), a line twice, and a missing seed, card or check. Things a later
//   version records beside the card and seed (such as fades at the ends) are new lines here, and
//   the check covers them too.
// - One recipe chunk a take: a file with two is refused, wherever they stand. The writer puts it
//   ahead of the samples; a reader finds it after them too, in a file and from a pipe alike.
//
// The samples: a mono take is a plain WAV file of one channel (PCM, or IEEE float); a stereo take
// one of two channels, interleaved left first, in WAVE_FORMAT_EXTENSIBLE with the channel mask
// 0x3 (front left and front right) and the same sample formats. Every other chunk is as in mono.
// A take of more sample data than a WAV file's 32-bit sizes hold (a long piece) is an RF64 file
// instead: "RF64" for "RIFF", a ds64 chunk of the 64-bit sizes first, WAVE_FORMAT_EXTENSIBLE
// (mono as front centre, 0x4), and the same LIST/INFO and recipe chunks; it reads as a take.
//
// For people and players, the LIST/INFO chunk also holds the software (ISFT) "Quorvane" and its
// version, and, when it is short enough for libsndfile to read back, a comment (ICMT) of a first
// line "seed: N" followed by the card. A FLAC take holds the same as Vorbis comments
// (flac_recipe.h). Both containers are read by one rule (take_recipe_of_tags):
// - A checked recipe is the take: it loads whatever the software tag says, or without one, as
//   after another program re-saved the take and named itself there, or left out the list.
// - A players' comment that disagrees with the checked recipe does not stop the load: the recipe
//   is what loads, and the reader is told in one line. A comment left out says nothing.
// - Without a recipe, a take whose software tag names a version before 0.3.0 is read from its
//   comment, without a check: those versions may have written only that (0.2.0 wrote the chunk
//   only late in its life). Any other file that shows it was a take (our software tag of 0.3.0
//   or later, or a comment of ours) is refused as altered: its ends and width would be lost.
//   A file with no trace of a take is no take.
// - A take whose samples stop before the length its header gives loads by its recipe, which
//   makes the whole take, with one line that says its sound is cut short.
// - A lossy preview (Ogg Vorbis, Ogg Opus, MP3; preview_recipe.h) holds the recipe text in its
//   comment, the one free text that libsndfile writes in each: a comment that begins as a
//   recipe, or any comment of a preview whose software tag names this program, is its recipe,
//   checked as every recipe is. It loads with one line that says it is a lossy preview.
struct TakeRecipe {
    std::string software;
    std::string patch_card;
    std::uint64_t seed = 0;
    TakeEnds ends;     // none for takes made without ends, and for those before there were any
    double stereo_width = 0;  // 0 for mono takes, and for those before there were stereo takes
    RecordedPiece piece{};    // a take alone for every take that is no piece
    bool checked = false;  // a checksum vouched for the card and seed (no older take has one)
    // Lines for the user about the take though it loads, one each: its players' comment
    // disagrees with its recipe; its sound is cut short; it is a lossy preview.
    std::vector<std::string> warnings{};
};

// What a take's file records of how it was made, as its container's reader found it.
struct RecordedTags {
    TakeContainer container = TakeContainer::wav;
    std::optional<std::string> software;  // the software tag: ISFT, ENCODER, SOFTWARE
    std::vector<std::string> comments;    // what players show: ICMT, COMMENT, a preview's comment
    std::vector<std::string> recipes;     // the "qrcp" chunk, the QUORVANE_RECIPE comment
    int channels = 0;                     // the file's
};

// The recipe a file's tags give, by the rule above for both containers. Throws Error as
// read_take_recipe does.
TakeRecipe take_recipe_of_tags(const RecordedTags& tags);

// The line that tells of a take whose file holds `held` of the `total` samples its header gives,
// at `rate` a second.
std::string cut_short_warning(std::uint64_t held, std::uint64_t total, std::uint64_t rate);

// The most a take records of a card, in bytes. libsndfile keeps the whole header in a buffer
// that stops growing at about 50 KB (and then writes a broken file), so the recipe stays well
// below that. A card of the panel's own values is about 460 bytes; only absurd switch texts
// from a card or --set come near this.
inline constexpr std::size_t max_recorded_card_bytes = 32000;

// The most header a take can have ahead of its samples with the largest recipe, for the limit of
// a WAV file's 32-bit sizes.
inline constexpr std::uint64_t max_take_header_bytes = 40960;
static_assert(max_take_data_bytes == 0xFFFFFFFFull - max_take_header_bytes);

// "Quorvane 0.2.0".
std::string take_software();

// Throws Error, in one line that names the limit, when a take cannot record this card. Called
// before any work is done.
void check_recordable(std::string_view patch_card);
// The same for a piece's cards together.
void check_recordable(std::string_view patch_card, const RecordedPiece& piece);

// The recipe chunk's contents for a card, seed, ends and stereo width (0: a mono take), and the
// piece it begins when it is one.
std::string recipe_chunk_text(std::string_view patch_card, std::uint64_t seed,
                              const TakeEnds& ends = {}, double stereo_width = 0,
                              const RecordedPiece& piece = {});

// The INFO comment for a card and seed, or nothing when libsndfile could not read it back.
std::optional<std::string> take_comment(std::string_view patch_card, std::uint64_t seed);

// Whether the bytes begin as a RIFF WAVE file does, or an RF64 one (its ds64 chunk first, as
// RF64 asks): the file is then read as a take, whatever its name. Reads the first 16 bytes.
bool looks_like_wav(std::string_view first_bytes);

// What kind of sound file the bytes begin, when it is one of the RIFF family but not what
// looks_like_wav reads (BW64, RIFX, Wave64, RIFF of another form, RF64 without its ds64 chunk):
// "a big-endian RIFX file" and the like. Reads the first 16 bytes.
std::optional<std::string> other_riff_kind(std::string_view first_bytes);

// The recipe of the WAV file at `path`; of one read from `fd` (a file or a pipe, see
// read_take_chunks in take_chunks.h), `first_bytes` being what was read of it already; or of a WAV
// file's bytes (its header at least: the recipe stands before the samples). All three read the
// file's chunks by one walk. Throws Error with a readable text that does not name the file when
// it cannot be read, is no WAV file libsndfile reads, has a header longer than a take's,
// records no Quorvane patch, or records one that was altered (its check does not match, the
// recipe is malformed, there are two, a take that shows it is one of 0.3.0 or later has none,
// or the file's channels are not the ones its recipe makes);
// Cancelled when `cancel` is raised while it waits.
TakeRecipe read_take_recipe(const std::string& path);
TakeRecipe read_take_recipe(int fd, std::string first_bytes,
                            const std::atomic<bool>* cancel = nullptr);
TakeRecipe take_recipe_of_bytes(std::string_view bytes);

// The recipe of a recipe chunk's text, as another container records it (a FLAC take's comment),
// with the checks read_take_recipe makes of the chunk. Throws Error as it does. The text alone
// says nothing of the file's channels: the container's reader checks those with
// check_take_channels.
TakeRecipe take_recipe_of_text(std::string_view text);

// Throws Error, as for an altered take, when a file of `channels` channels is not what the
// recipe makes (two for a stereo take, one for a mono take).
void check_take_channels(const TakeRecipe& recipe, int channels);

// The ends as written in the recipe: "fade_in 2.5" and the like, one line each, only for ends
// that are not zero, so a take without ends keeps the recipe it always had.
std::string take_ends_recipe_lines(const TakeEnds& ends);


}  // namespace quorvane
