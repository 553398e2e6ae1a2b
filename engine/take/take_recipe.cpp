/*
 * Turns what a take was made from into the text its file records, and turns a file's recorded tags
 * back into a recipe. Writing goes through recipe_chunk_text and take_comment, which share their
 * labels with the parsers, so a change to one side needs the same change on the other. Reading a
 * WAV file gathers its chunks into RecordedTags, and take_recipe_of_tags then decides, by one rule
 * for all containers, whether the recipe, an old comment or an error results. The checksum is
 * tested before any recipe line is interpreted. Problems that still let a take load become
 * warnings; the rest are thrown as Error.
 */
#include "take_recipe.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "base/number_text.h"
#include "take_value/take_stereo.h"
#include "sndfile_io.h"
#include "take_chunks.h"
#include "version.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// Both the start of the tag take_software writes and the prefix by which names_quorvane knows a
// take again, so changing it would stop existing files from being recognised.
constexpr std::string_view software_name = "Quorvane";
constexpr std::string_view seed_label = "seed: ";
// The closing space is part of the word: the parser takes the version number from right after it,
// up to the line feed. The full version line below must begin with this same text.
constexpr std::string_view recipe_first_word = "quorvane-recipe ";
constexpr std::string_view recipe_version_line = "quorvane-recipe 1\n";
// The first version whose takes record the recipe chunk; older takes have the INFO comment only.
// Builds of 0.2.0 wrote takes both with and without the chunk; from 0.3.0 on every take has one.
constexpr std::pair<unsigned, unsigned> first_recipe_chunk_version{0, 3};
constexpr std::string_view first_recipe_chunk_version_text = "0.3.0";

// libsndfile 1.2.0 reads back an INFO string only when it is shorter than 2046 bytes.
constexpr std::size_t max_info_comment_bytes = 2045;

// Begins the errors for a take that shows signs of a recipe but fails a test; the reason follows
// in brackets.
const char* const altered = "its recorded patch or seed was altered";

// How each container names what a take records, for messages.
struct ContainerWords {
    std::string_view no_recipe;  // a file with no trace of a take
    std::string_view recipe;     // where the recipe stands
    std::string_view comment;    // what players show
};

// The views point at string literals, so the result may outlive the call. WAV leaves the switch
// and takes the return below it.
ContainerWords words_of(TakeContainer container) {
    switch (container) {
        case TakeContainer::flac:
            return {"a FLAC file without a Quorvane patch and seed", "its QUORVANE_RECIPE comment",
                    "its COMMENT, which players show, "};
        case TakeContainer::ogg_vorbis:
            return {"an Ogg Vorbis file without a Quorvane patch and seed",
                    "its COMMENT, which holds a preview's recipe,", "its COMMENT "};
        case TakeContainer::ogg_opus:
            return {"an Ogg Opus file without a Quorvane patch and seed",
                    "its COMMENT, which holds a preview's recipe,", "its COMMENT "};
        case TakeContainer::mp3:
            return {"an MP3 file without a Quorvane patch and seed",
                    "its comment, which holds a preview's recipe,", "its comment "};
        case TakeContainer::wav:
            break;
    }
    return {"a WAV file without a Quorvane patch and seed", "its recipe chunk",
            "its LIST/INFO comment, which players show, "};
}

// unique_ptr does not call its deleter on a null pointer, so a failed open never reaches sf_close.
struct SoundFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Gives the checksum of a and b as if they were one text. This lets writer and reader step over
// the check line between them without copying the recipe.
std::uint32_t crc32_of(std::string_view a, std::string_view b) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(a.data()), static_cast<uInt>(a.size()));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
    return static_cast<std::uint32_t>(crc);
}

// Pads with zeros to eight lower-case digits, the one form check_line accepts: 0x1a2b becomes
// "00001a2b". The ninth byte holds the terminating zero.
std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Reads a number only when it fills the whole text: "42" gives 42, while "42x", " 42", "+42", an
// empty text and a value too large for the type give nothing.
template <typename Number>
std::optional<Number> decimal(std::string_view text) {
    Number n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// An end's length as the recipe writes it: a finite decimal number from 0 on, nothing else.
std::optional<double> end_seconds(std::string_view text) {
    const std::optional<double> seconds = decimal<double>(text);
    // from_chars also reads "inf" and "nan" as doubles, so a successful parse alone does not make
    // a usable time.
    if (!seconds || !std::isfinite(*seconds) || !(*seconds >= 0)) return std::nullopt;
    return seconds;
}

// A stereo width as the recipe writes it: a decimal number from 0 to 100, nothing else.
std::optional<double> width_per_cent(std::string_view text) {
    const std::optional<double> width = decimal<double>(text);
    if (!width || stereo_width_problem(*width)) return std::nullopt;
    return *width == 0 ? 0.0 : *width;  // no -0
}

// The check line of a recipe and where it stands: the last line before the first empty one.
struct CheckLine {
    std::string_view check;  // its eight hexadecimal digits
    std::size_t at = 0;      // where the line begins
    std::size_t end = 0;     // where the line after it (the empty one) begins
};

// For "quorvane-recipe 1", "seed 42", "card 2", "check 89abcdef", an empty line and "{}", the
// double line feed is found at 47, so the check line begins at 33 and the empty line at 48. The
// first double line feed is the right one because no line above it is empty; a card may hold empty
// lines of its own.
std::optional<CheckLine> check_line(std::string_view chunk) {
    const std::size_t blank = chunk.find("\n\n");
    if (blank == std::string_view::npos) return std::nullopt;
    // When no line feed comes earlier, rfind gives npos, and adding 1 wraps it to 0, the start of
    // the chunk.
    const std::size_t at = chunk.rfind('\n', blank - 1) + 1;
    const std::string_view line = chunk.substr(at, blank - at);
    constexpr std::string_view label = "check ";
    if (!line.starts_with(label)) return std::nullopt;
    const std::string_view check = line.substr(label.size());
    if (check.size() != 8 || check.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    return CheckLine{check, at, blank + 1};
}

// The recipe the check vouches for: the chunk without the zero bytes libsndfile may have padded
// it with. Nothing when the check matches none of those.
std::optional<std::string_view> checked_recipe(std::string_view chunk, const CheckLine& line) {
    // The unshortened chunk is tried first, then one, two and three bytes less, with a fresh
    // checksum each time. The second bound keeps the cut from passing the start of the empty line,
    // where substr would throw.
    for (std::size_t padding = 0; padding <= 3 && padding <= chunk.size() - line.end; ++padding) {
        // Only zero bytes count as padding. The first other byte from the end stops the search, so
        // real text is never trimmed to make a check match.
        if (padding > 0 && chunk[chunk.size() - padding] != '\0') break;
        const std::string_view whole = chunk.substr(0, chunk.size() - padding);
        if (hex8(crc32_of(whole.substr(0, line.at), whole.substr(line.end))) == line.check)
            return whole;
    }
    return std::nullopt;
}

// A recipe chunk read back. Its check comes first: only bytes it vouches for are read further,
// so that any damage, a flipped letter in a name or the version line included, is told as what it
// is; a recipe that is checked but not as this version writes one was made so on purpose.
TakeRecipe parse_recipe_chunk(std::string_view chunk) {
    // Builds the error without throwing it; each caller writes the throw itself, so the compiler
    // sees that the path ends there.
    const auto damaged = [](const std::string& why) {
        return Error(std::string(altered) + " (" + why + ")");
    };
    if (!chunk.starts_with(recipe_first_word)) throw damaged("the recipe does not begin as one");
    const std::optional<CheckLine> line = check_line(chunk);
    if (!line) throw damaged("a malformed check");
    const std::optional<std::string_view> checked = checked_recipe(chunk, *line);
    if (!checked) throw damaged("its check does not match");
    const std::string_view whole = *checked;

    // The check has matched by now, so an unexpected version line was written that way.
    // "quorvane-recipe 2" is reported as a later version, while 0, "01" or a word is reported as
    // damage.
    if (!whole.starts_with(recipe_version_line)) {
        const std::size_t version_end = whole.find('\n');
        const auto version = decimal<std::uint64_t>(
            whole.substr(recipe_first_word.size(), version_end - recipe_first_word.size()));
        if (version && *version > 1)
            throw Error("its recipe is of a later version of Quorvane; this one cannot make it");
        throw damaged("the recipe does not begin as one");
    }
    // Optionals keep "not given" apart from zero. That is how a repeated line and a missing seed
    // or card are noticed, and why an absent end or width can fall back to 0 further down.
    std::optional<std::uint64_t> seed;
    TakeEnds ends;
    std::optional<double> fade_in, fade_out, loop, stereo_width;
    std::optional<std::size_t> card_bytes;
    std::optional<std::int64_t> chain;
    std::optional<double> join;
    std::vector<std::pair<std::int64_t, std::size_t>> then;  // each later part's takes and card bytes
    const auto takes_of = [](std::string_view text) -> std::optional<std::int64_t> {
        const std::optional<std::int64_t> count = decimal<std::int64_t>(text);
        if (!count || *count < 1 || *count > max_piece_takes) return std::nullopt;
        return count;
    };
    // Runs from after the version line up to the check line. Every line in that range ends in a
    // line feed, so the find below always succeeds.
    for (std::size_t at = recipe_version_line.size(); at < line->at;) {
        const std::size_t end = whole.find('\n', at);
        const std::string_view line_text = whole.substr(at, end - at);
        at = end + 1;
        // A line without a space is all name and has an empty value, which the number parsers then
        // refuse.
        const std::size_t space = line_text.find(' ');
        const std::string_view name = line_text.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : line_text.substr(space + 1);
        if (name == "seed") {
            if (seed) throw damaged("two seeds");
            seed = decimal<std::uint64_t>(value);
            if (!seed) throw damaged("a seed that is no number");
        } else if (name == "fade_in" || name == "fade_out" || name == "loop") {
            // Picks the variable that belongs to the name, so the three ends share the same tests
            // for a repeat and for a bad value.
            std::optional<double>& end_seconds_of =
                name == "fade_in" ? fade_in : name == "fade_out" ? fade_out : loop;
            if (end_seconds_of) throw damaged("an end given twice");
            end_seconds_of = end_seconds(value);
            if (!end_seconds_of) throw damaged("an end that is no time in seconds");
        } else if (name == stereo_word) {
            if (stereo_width) throw damaged("a stereo width given twice");
            stereo_width = width_per_cent(value);
            if (!stereo_width) throw damaged("a stereo width that is no number from 0 to 100");
        } else if (name == "card") {
            if (card_bytes) throw damaged("two cards");
            card_bytes = decimal<std::size_t>(value);
            if (!card_bytes) throw damaged("a card length that is no number");
        } else if (name == chain_word) {
            if (chain) throw damaged("two chains");
            chain = takes_of(value);
            if (!chain) throw damaged("a chain that is no count of takes");
        } else if (name == join_word) {
            if (join) throw damaged("two joins");
            join = end_seconds(value);
            // Stricter than the ends, which may be 0: a join must be longer than nothing.
            if (!join || !(*join > 0)) throw damaged("a join that is no time in seconds");
        } else if (name == then_word) {
            // For "then 3 455" the gap is at 1, giving 3 takes and a card of 455 bytes. This is
            // the one line that may repeat, and its order decides which stretch of the card text
            // belongs to which part.
            const std::size_t gap = value.find(' ');
            const std::optional<std::int64_t> count = takes_of(value.substr(0, gap));
            const std::optional<std::size_t> bytes =
                gap == std::string_view::npos ? std::nullopt
                                              : decimal<std::size_t>(value.substr(gap + 1));
            if (!count || !bytes) throw damaged("a later part that is no count and card length");
            then.emplace_back(*count, *bytes);
        } else if (name == "check") {
            // The real check line lies just past the loop's end, so one met here is an extra.
            throw damaged("two checks");
        } else {
            // The checksum matched, so an unknown name is not damage. It is refused rather than
            // skipped, since leaving it out would make a different take.
            throw Error("its recipe records '" + excerpt(name) +
                        "', which this version of Quorvane does not know");
        }
    }
    if (!seed || !card_bytes) throw damaged("a seed or card is missing");
    // Chain and join come together or not at all, and later parts need both: a recipe with "chain
    // 4" but no join is refused, as is a "then" line on its own.
    if (chain.has_value() != join.has_value() || (!chain && !then.empty()))
        throw damaged("a piece without its chain or join");
    // line->end is the line feed of the empty line itself, so the first card begins one byte
    // later.
    std::string_view cards = whole.substr(line->end + 1);
    std::size_t all = *card_bytes;
    for (const auto& part : then) all += part.second;
    if (cards.size() < all) throw damaged("the card is cut short");
    if (cards.size() > all) throw damaged("bytes after the card");
    const std::string_view card = cards.substr(0, *card_bytes);
    cards.remove_prefix(*card_bytes);
    ends.fade_in_seconds = fade_in.value_or(0.0);
    ends.fade_out_seconds = fade_out.value_or(0.0);
    ends.loop_seconds = loop.value_or(0.0);
    TakeRecipe recipe;
    recipe.patch_card = std::string(card);
    recipe.seed = *seed;
    recipe.ends = ends;
    recipe.stereo_width = stereo_width.value_or(0.0);
    if (chain) {
        recipe.piece.chain = *chain;
        recipe.piece.join_seconds = *join;
        // Cuts the remaining text front to back: each part takes its own length and moves the
        // start on to the next card. Taking parts in another order would give them the wrong
        // cards.
        for (const auto& [count, bytes] : then) {
            recipe.piece.then.push_back(RecordedPart{std::string(cards.substr(0, bytes)), count});
            cards.remove_prefix(bytes);
        }
        // recipe_chunk_text writes chain and join only for a piece that is not single, so a recipe
        // with these lines that still amounts to one take did not come from it.
        if (recipe.piece.single()) throw damaged("a piece of one take");
    }
    // Set here alone. A recipe read from an old comment keeps the default false.
    recipe.checked = true;
    return recipe;
}

// The recipe as takes before the recipe chunk recorded it: "seed: N", a line feed, the card.
// Nothing for any other text.
std::optional<TakeRecipe> parse_info_comment(std::string_view text) {
    const std::size_t line_end = text.find('\n');
    if (!text.starts_with(seed_label) || line_end == std::string_view::npos ||
        line_end + 1 == text.size())
        return std::nullopt;
    const auto seed =
        decimal<std::uint64_t>(text.substr(seed_label.size(), line_end - seed_label.size()));
    if (!seed) return std::nullopt;
    TakeRecipe recipe;
    recipe.patch_card = std::string(text.substr(line_end + 1));
    recipe.seed = *seed;
    return recipe;
}

// Whether a take of this software records a recipe chunk: every one from the version that
// records it on every take ("Quorvane 0.3.0"), and any whose version cannot be read.
bool records_recipe_chunk(std::string_view software) {
    // The caller must have matched the name first, as take_recipe_of_tags does through
    // names_quorvane; the cut here relies on it. "Quorvane 0.2.0" gives (0, 2) and false, and
    // "Quorvane 0.10.1" gives (0, 10) and true, since the parts compare as numbers and not as
    // text.
    std::string_view version = software.substr(software_name.size());
    if (!version.starts_with(' ')) return true;
    version.remove_prefix(1);
    const std::size_t dot = version.find('.');
    const auto major = decimal<unsigned>(version.substr(0, dot));
    if (!major || dot == std::string_view::npos) return true;
    const std::string_view rest = version.substr(dot + 1);
    // Stops at the first character that is no digit, so the patch number or any text after the
    // minor version is ignored.
    const auto minor = decimal<unsigned>(rest.substr(0, rest.find_first_not_of("0123456789")));
    if (!minor) return true;
    return std::pair(*major, *minor) >= first_recipe_chunk_version;
}

// Whether the software tag names this program.
bool names_quorvane(const std::optional<std::string>& software) {
    return software && software->starts_with(software_name);
}

// What the first of a take's players' comments that is not the one its recipe makes says
// against the checked recipe; nothing when they all agree.
std::optional<std::string> comment_disagreement(const RecordedTags& tags,
                                                const TakeRecipe& recipe) {
    // Empty when the card is too long for a comment. Every comment then differs from it, and the
    // comparison of seed and card below decides whether there is anything to report.
    const std::optional<std::string> own = take_comment(recipe.patch_card, recipe.seed);
    const auto other = std::find_if(tags.comments.begin(), tags.comments.end(),
                                    [&](const std::string& c) { return c != own; });
    if (other == tags.comments.end()) return std::nullopt;
    const std::string lead(words_of(tags.container).comment);
    constexpr std::string_view loads = "; the checked recipe is what loads";
    // A first line "seed: N" alone gives a seed and no card.
    std::optional<TakeRecipe> shown = parse_info_comment(*other);
    if (!shown && other->starts_with(seed_label) && other->find('\n') == std::string::npos) {
        if (const auto seed = decimal<std::uint64_t>(other->substr(seed_label.size()))) {
            shown.emplace();
            shown->seed = *seed;
        }
    }
    if (!shown)
        return lead + "holds no seed and card as a take writes them" + std::string(loads);
    // Collects the differences into one phrase, such as "gives seed 7 where the recipe has seed
    // 42, and another card". Each later piece checks whether it opens the phrase or continues it.
    std::string says;
    if (shown->seed != recipe.seed)
        says = "gives seed " + std::to_string(shown->seed) + " where the recipe has seed " +
               std::to_string(recipe.seed);
    if (shown->patch_card.empty())
        says += says.empty() ? "holds no card" : ", and no card";
    else if (shown->patch_card != recipe.patch_card)
        says += says.empty() ? "holds another card than the recipe" : ", and another card";
    // A comment of the same seed and card that is not the writer's text (a long card's, which
    // libsndfile could not read back) says nothing against the recipe.
    if (says.empty()) return std::nullopt;
    return lead + says + std::string(loads);
}

// The channels of the file whose header this is, once libsndfile reads it as a WAV file: a take's
// reader takes no other.
int readable_channels(std::string_view header) {
    // Declared before the file so that it is destroyed after it: libsndfile holds a pointer to
    // this reader until sf_close.
    MemorySoundFile m{header, static_cast<sf_count_t>(header.size())};
    SF_VIRTUAL_IO io = memory_file_io();
    SF_INFO info{};
    const SoundFile file(sf_open_virtual(&io, SFM_READ, &info, &m));
    // There is no handle after a failed open; with a null one, sf_strerror gives the reason for
    // that failure.
    if (!file) throw Error(std::string("cannot be read as a WAV file: ") + sf_strerror(nullptr));
    return info.channels;
}

TakeRecipe recipe_of(const TakeChunks& chunks) {
    // Two recipes are told as such, whatever else the header lacks: the walk stops at the second.
    if (chunks.recipes.size() > 1) throw Error(std::string(altered) + " (it holds two recipes)");
    RecordedTags tags;
    tags.container = TakeContainer::wav;
    tags.channels = readable_channels(chunks.header);
    tags.software = chunks.software;
    if (chunks.comment) tags.comments.push_back(*chunks.comment);
    tags.recipes = chunks.recipes;
    TakeRecipe recipe = take_recipe_of_tags(tags);
    // Sizes in bytes become samples per channel by dividing by the frame size, so a zero frame
    // size must be ruled out first. With 4-byte frames and 192000 bytes a second, 384000 bytes
    // held are 96000 samples at 48000 a second, or two seconds.
    if (chunks.samples_cut_short() && chunks.frame_bytes > 0)
        recipe.warnings.push_back(cut_short_warning(
            chunks.sample_bytes_held / chunks.frame_bytes,
            chunks.sample_bytes / chunks.frame_bytes, chunks.byte_rate / chunks.frame_bytes));
    return recipe;
}

std::string channels_text(int channels) {
    return channels == 1 ? "one channel" : std::to_string(channels) + " channels";
}

}  // namespace

// records_recipe_chunk reads this form back: the name, one space, then major and minor separated
// by a dot.
std::string take_software() {
    return std::string(software_name) + " " + std::string(program_version);
}

// The limit is inclusive: a card of exactly 32000 bytes passes. recipe_chunk_text does not test
// lengths itself, so this has to run before it.
void check_recordable(std::string_view patch_card) {
    if (patch_card.size() > max_recorded_card_bytes)
        throw Error("This patch cannot be recorded in its take: its card is " +
                    std::to_string(patch_card.size()) + " bytes long, and a take records at most " +
                    std::to_string(max_recorded_card_bytes) +
                    " (a switch or bit crush text is far too long).");
}

void check_recordable(std::string_view patch_card, const RecordedPiece& piece) {
    std::size_t all = patch_card.size();
    // Equal cards count each time they occur, because the recipe writes every part's card out in
    // full.
    for (const RecordedPart& part : piece.then) all += part.patch_card.size();
    if (all > max_recorded_card_bytes)
        throw Error("This piece cannot be recorded in its take: its cards are " +
                    std::to_string(all) + " bytes long together, and a take records at most " +
                    std::to_string(max_recorded_card_bytes) + ".");
}

// The order of the lines is part of the checksummed text, so the same inputs always give the same
// bytes. Reordering lines would still parse but would change every recipe and its check.
std::string recipe_chunk_text(std::string_view patch_card, std::uint64_t seed,
                              const TakeEnds& ends, double stereo_width,
                              const RecordedPiece& piece) {
    std::string text(recipe_version_line);
    text.append("seed ").append(std::to_string(seed)).append("\n");
    text.append(take_ends_recipe_lines(ends));
    if (stereo_width > 0)
        text.append(stereo_word).append(" ").append(stereo_width_text(stereo_width)).append("\n");
    if (!piece.single()) {
        text.append(chain_word).append(" ").append(std::to_string(piece.chain)).append("\n");
        text.append(join_word).append(" ").append(end_seconds_text(piece.join_seconds)).append("\n");
    }
    text.append("card ").append(std::to_string(patch_card.size())).append("\n");
    for (const RecordedPart& part : piece.then)
        text.append(then_word)
            .append(" ")
            .append(std::to_string(part.count))
            .append(" ")
            .append(std::to_string(part.patch_card.size()))
            .append("\n");
    // Marks where the check line will begin. The reader finds the same place as CheckLine::at.
    const std::size_t head = text.size();
    // Starts with the line feed that makes the empty line, so that byte is covered by the check,
    // just as the reader's second stretch starts at CheckLine::end.
    std::string tail("\n");
    tail.append(patch_card);
    for (const RecordedPart& part : piece.then) tail.append(part.patch_card);
    // "check " is already in the text when the checksum is taken, so the cut at head is what keeps
    // the line out of its own check.
    text.append("check ").append(hex8(crc32_of(std::string_view(text).substr(0, head), tail)));
    text.append("\n").append(tail);
    return text;
}

// The limit covers the seed line too: with seed 42 that line takes 9 bytes, which leaves 2036 for
// the card. A longer comment is left out whole, never shortened.
std::optional<std::string> take_comment(std::string_view patch_card, std::uint64_t seed) {
    std::string comment =
        std::string(seed_label) + std::to_string(seed) + "\n" + std::string(patch_card);
    if (comment.size() > max_info_comment_bytes) return std::nullopt;
    return comment;
}

// A file begins with four bytes of kind, four of size and four of form. With 12 to 15 bytes the
// ds64 test compares a shorter text and fails, so a short RF64 start gives false and no exception.
bool looks_like_wav(std::string_view first_bytes) {
    if (first_bytes.size() < 12 || first_bytes.substr(8, 4) != "WAVE") return false;
    const std::string_view id = first_bytes.substr(0, 4);
    return id == "RIFF" || (id == "RF64" && first_bytes.substr(12, 4) == "ds64");
}

std::optional<std::string> other_riff_kind(std::string_view first_bytes) {
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end.
    constexpr std::string_view wave64_riff("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16);
    if (first_bytes.starts_with(wave64_riff)) return "a Sony Wave64 file";
    if (first_bytes.size() < 12 || looks_like_wav(first_bytes)) return std::nullopt;
    const std::string_view id = first_bytes.substr(0, 4);
    const std::string_view form = first_bytes.substr(8, 4);
    // looks_like_wav has already turned this file down, so an RF64 file of the WAVE form can get
    // here only for want of its ds64 chunk.
    if (id == "RF64" && form == "WAVE") return std::string("an RF64 file without its ds64 chunk");
    if (id == "RF64" || id == "BW64") return "an " + std::string(id) + " file";
    if (id == "RIFX") return "a big-endian RIFX file";
    if (id == "RIFF") {
        // The form comes straight from the file and goes into a message, so control characters and
        // bytes outside ASCII are kept out of it.
        const bool printable = std::all_of(form.begin(), form.end(),
                                           [](char c) { return c >= 0x20 && c < 0x7f; });
        return printable ? "a RIFF file of the form '" + std::string(form) + "'"
                         : std::string("a RIFF file of another form");
    }
    return std::nullopt;
}

// Owns the descriptor and closes it on both ways out. The overload that takes a descriptor leaves
// closing to its caller.
TakeRecipe read_take_recipe(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(std::string("cannot be read as a WAV file: ") + std::strerror(errno));
    try {
        TakeRecipe recipe = read_take_recipe(fd, {});
        ::close(fd);
        return recipe;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

TakeRecipe read_take_recipe(int fd, std::string first_bytes, const std::atomic<bool>* cancel) {
    return recipe_of(read_take_chunks(fd, std::move(first_bytes), cancel));
}

TakeRecipe take_recipe_of_bytes(std::string_view bytes) {
    return recipe_of(take_chunks_of_bytes(bytes));
}

TakeRecipe take_recipe_of_text(std::string_view text) { return parse_recipe_chunk(text); }

namespace {

// A preview keeps its recipe in its comment: one that begins as a recipe does, or any comment
// of a file whose software tag names this program, is its recipe.
RecordedTags with_preview_recipe(RecordedTags tags) {
    // A preview has one free text for everything, so this moves the recipe to where the other
    // containers keep theirs. Other containers, and tags that already hold a recipe, pass through
    // unchanged.
    if (!is_preview(tags.container) || !tags.recipes.empty() || tags.comments.empty())
        return tags;
    // The software tag matters when the comment's first word is damaged: the text still goes to
    // the recipe parser and is refused as altered, instead of passing for a file that never held a
    // take.
    if (tags.comments.front().starts_with(recipe_first_word) || names_quorvane(tags.software)) {
        tags.recipes.push_back(std::move(tags.comments.front()));
        // Left in place, the recipe text would also be compared as a players' comment and bring a
        // false warning of disagreement.
        tags.comments.erase(tags.comments.begin());
    }
    return tags;
}

}  // namespace

TakeRecipe take_recipe_of_tags(const RecordedTags& recorded) {
    const RecordedTags tags = with_preview_recipe(recorded);
    const ContainerWords words = words_of(tags.container);
    if (tags.recipes.size() > 1) throw Error(std::string(altered) + " (it holds two recipes)");
    TakeRecipe recipe;
    if (tags.recipes.size() == 1) {
        recipe = parse_recipe_chunk(tags.recipes.front());
        if (auto disagreement = comment_disagreement(tags, recipe))
            recipe.warnings.push_back(std::move(*disagreement));
    } else {
        const std::optional<TakeRecipe> commented =
            tags.comments.empty() ? std::nullopt : parse_info_comment(tags.comments.front());
        // Without a recipe, "Quorvane 0.2.0" with a seed and card loads unchecked, and "Quorvane
        // 0.3.0" is refused as altered. So is another program's tag, or none, beside a comment of
        // ours. With neither sign the file is simply no take.
        if (names_quorvane(tags.software) && !records_recipe_chunk(*tags.software)) {
            if (!commented) throw Error(std::string(words.no_recipe));
            recipe = *commented;
        } else if (names_quorvane(tags.software) || commented) {
            // A comment alone would give the card and seed but not the ends: no fallback here.
            throw Error(std::string(altered) + " (" + std::string(words.recipe) +
                        " is missing, which every take of " + std::string(software_name) + " " +
                        std::string(first_recipe_chunk_version_text) + " and later has)");
        } else {
            throw Error(std::string(words.no_recipe));
        }
    }
    recipe.software = tags.software.value_or(std::string());
    // Applies to unchecked old recipes as well: their width is 0, so a file with two channels is
    // refused.
    check_take_channels(recipe, tags.channels);
    if (is_preview(tags.container))
        recipe.warnings.push_back("it is a lossy " + std::string(container_name(tags.container)) +
                                  " preview, whose sound is never checked sample by sample "
                                  "against the take's; the recipe, which makes the whole take, "
                                  "is what loads");
    return recipe;
}

// Both counts are samples per channel. With 96000 held of 480000 at 48000 a second, the line tells
// of two seconds out of ten.
std::string cut_short_warning(std::uint64_t held, std::uint64_t total, std::uint64_t rate) {
    const auto clock = [rate](std::uint64_t samples) {
        return duration_text(static_cast<std::int64_t>(samples), static_cast<std::int64_t>(rate));
    };
    return "its sound is cut short: the file ends after " + clock(held) + " of its " +
           clock(total) + "; the recipe, which makes the whole take, is what loads";
}

void check_take_channels(const TakeRecipe& recipe, int channels) {
    const int recorded = stereo_channels(recipe.stereo_width);
    if (channels == recorded) return;
    throw Error(std::string(altered) + " (its recipe is of a " +
                (recorded == 2 ? std::string(stereo_word) : std::string("mono")) +
                " take, and the file holds " + channels_text(channels) + ")");
}

// Part of the checksummed text, so names and order are fixed. A fade out of 10 seconds alone gives
// the single line "fade_out 10", and no ends give an empty text.
std::string take_ends_recipe_lines(const TakeEnds& ends) {
    std::string lines;
    const auto line = [&](std::string_view name, double seconds) {
        if (seconds != 0)
            lines.append(name).append(" ").append(end_seconds_text(seconds)).append("\n");
    };
    line("fade_in", ends.fade_in_seconds);
    line("fade_out", ends.fade_out_seconds);
    line("loop", ends.loop_seconds);
    return lines;
}

}  // namespace quorvane
