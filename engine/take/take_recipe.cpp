#include "take_recipe.h"

#include "params/error.h"
#include "version.h"

#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvane {
namespace {

constexpr std::string_view software_name = "Quorvane";
constexpr std::string_view seed_label = "seed: ";
constexpr char recipe_chunk_id[] = "qrcp";
constexpr std::string_view recipe_version_line = "quorvane-recipe 1\n";

// libsndfile 1.2.0 reads back an INFO string only when it is shorter than 2046 bytes.
constexpr std::size_t max_info_comment_bytes = 2045;

const char* const no_recipe = "a WAV file without a Quorvane patch and seed";
const char* const altered = "its recorded patch or seed was altered";

struct SoundFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

std::uint32_t crc32_of(std::string_view a, std::string_view b) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(a.data()), static_cast<uInt>(a.size()));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
    return static_cast<std::uint32_t>(crc);
}

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

template <typename Number>
std::optional<Number> decimal(std::string_view text) {
    Number n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// An end's length as the recipe writes it: a finite decimal number from 0 on, nothing else.
std::optional<double> end_seconds(std::string_view text) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(seconds) || !(seconds >= 0))
        return std::nullopt;
    return seconds;
}

// A recipe chunk read back, checked line by line and by its checksum.
TakeRecipe parse_recipe_chunk(std::string_view chunk) {
    const auto damaged = [](const std::string& why) {
        return Error(std::string(altered) + " (" + why + ")");
    };
    if (!chunk.starts_with(recipe_version_line)) {
        if (chunk.starts_with("quorvane-recipe "))
            throw Error("its recipe is of a later version of Quorvane; this one cannot make it");
        throw damaged("the recipe does not begin as one");
    }
    std::optional<std::uint64_t> seed;
    TakeEnds ends;
    std::optional<double> fade_in, fade_out, loop;
    std::optional<std::size_t> card_bytes;
    std::optional<std::string> check;
    std::size_t check_at = 0;
    std::size_t check_end = 0;
    std::size_t at = recipe_version_line.size();
    for (;;) {
        const std::size_t end = chunk.find('\n', at);
        if (end == std::string_view::npos) throw damaged("the recipe ends early");
        const std::string_view line = chunk.substr(at, end - at);
        const std::size_t line_at = at;
        at = end + 1;
        if (line.empty()) break;
        if (check) throw damaged("a line after the check");
        const std::size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (name == "seed") {
            if (seed) throw damaged("two seeds");
            seed = decimal<std::uint64_t>(value);
            if (!seed) throw damaged("a seed that is no number");
        } else if (name == "fade_in" || name == "fade_out" || name == "loop") {
            std::optional<double>& end =
                name == "fade_in" ? fade_in : name == "fade_out" ? fade_out : loop;
            if (end) throw damaged("an end given twice");
            end = end_seconds(value);
            if (!end) throw damaged("an end that is no time in seconds");
        } else if (name == "card") {
            if (card_bytes) throw damaged("two cards");
            card_bytes = decimal<std::size_t>(value);
            if (!card_bytes) throw damaged("a card length that is no number");
        } else if (name == "check") {
            if (check || value.size() != 8 ||
                value.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                throw damaged("a malformed check");
            check = std::string(value);
            check_at = line_at;
            check_end = at;
        } else {
            throw Error("its recipe records '" +
                        std::string(name.substr(0, std::min<std::size_t>(name.size(), 40))) +
                        "', which this version of Quorvane does not know");
        }
    }
    if (!seed || !card_bytes || !check) throw damaged("a seed, card or check is missing");
    if (chunk.size() - at < *card_bytes) throw damaged("the card is cut short");
    const std::string_view card = chunk.substr(at, *card_bytes);
    const std::string_view padding = chunk.substr(at + *card_bytes);
    if (padding.size() > 3 || padding.find_first_not_of('\0') != std::string_view::npos)
        throw damaged("bytes after the card");
    const std::string_view whole = chunk.substr(0, at + *card_bytes);
    const std::uint32_t crc =
        crc32_of(whole.substr(0, check_at), whole.substr(check_end));
    if (hex8(crc) != *check) throw damaged("its check does not match");
    ends.fade_in_seconds = fade_in.value_or(0.0);
    ends.fade_out_seconds = fade_out.value_or(0.0);
    ends.loop_seconds = loop.value_or(0.0);
    return TakeRecipe{{}, std::string(card), *seed, ends, true};
}

// The recipe as takes before the recipe chunk recorded it: "seed: N", a line feed, the card.
TakeRecipe parse_info_comment(std::string_view text) {
    const std::size_t line_end = text.find('\n');
    if (!text.starts_with(seed_label) || line_end == std::string_view::npos ||
        line_end + 1 == text.size())
        throw Error(no_recipe);
    const auto seed =
        decimal<std::uint64_t>(text.substr(seed_label.size(), line_end - seed_label.size()));
    if (!seed) throw Error(no_recipe);
    return TakeRecipe{{}, std::string(text.substr(line_end + 1)), *seed, {}, false};
}

std::optional<std::string> recipe_chunk_of(SNDFILE* file) {
    SF_CHUNK_INFO wanted{};
    std::strcpy(wanted.id, recipe_chunk_id);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &wanted);
    if (it == nullptr) return std::nullopt;
    SF_CHUNK_INFO chunk{};
    if (sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR)
        throw Error(std::string(altered) + " (its recipe cannot be read)");
    std::string data(chunk.datalen, '\0');
    chunk.data = data.data();
    if (chunk.datalen > 0 && sf_get_chunk_data(it, &chunk) != SF_ERR_NO_ERROR)
        throw Error(std::string(altered) + " (its recipe cannot be read)");
    if (sf_next_chunk_iterator(it) != nullptr)
        throw Error(std::string(altered) + " (it holds two recipes)");
    return data;
}

TakeRecipe recipe_of(SNDFILE* file) {
    const char* software = sf_get_string(file, SF_STR_SOFTWARE);
    if (software == nullptr || !std::string_view(software).starts_with(software_name))
        throw Error(no_recipe);
    const std::optional<std::string> chunk = recipe_chunk_of(file);
    TakeRecipe recipe;
    if (chunk) {
        recipe = parse_recipe_chunk(*chunk);
    } else {
        const char* comment = sf_get_string(file, SF_STR_COMMENT);
        recipe = parse_info_comment(comment != nullptr ? comment : "");
    }
    recipe.software = software;
    return recipe;
}

// libsndfile reading from bytes in memory.
struct MemoryFile {
    std::string_view bytes;
    sf_count_t at = 0;
};

MemoryFile& memory(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(memory(user).bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    MemoryFile& m = memory(user);
    const sf_count_t size = static_cast<sf_count_t>(m.bytes.size());
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : size;
    m.at = std::clamp<sf_count_t>(base + offset, 0, size);
    return m.at;
}

sf_count_t memory_read(void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = memory(user);
    const sf_count_t n = std::min(count, static_cast<sf_count_t>(m.bytes.size()) - m.at);
    std::memcpy(ptr, m.bytes.data() + m.at, static_cast<std::size_t>(n));
    m.at += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return memory(user).at; }

}  // namespace

std::string take_software() {
    return std::string(software_name) + " " + std::string(program_version);
}

void check_recordable(std::string_view patch_card) {
    if (patch_card.size() > max_recorded_card_bytes)
        throw Error("This patch cannot be recorded in its take: its card is " +
                    std::to_string(patch_card.size()) + " bytes long, and a take records at most " +
                    std::to_string(max_recorded_card_bytes) +
                    " (a switch or bit crush text is far too long).");
}

std::string recipe_chunk_text(std::string_view patch_card, std::uint64_t seed,
                              const TakeEnds& ends) {
    std::string text(recipe_version_line);
    text.append("seed ").append(std::to_string(seed)).append("\n");
    text.append(take_ends_recipe_lines(ends));
    text.append("card ").append(std::to_string(patch_card.size())).append("\n");
    const std::size_t head = text.size();
    std::string tail("\n");
    tail.append(patch_card);
    text.append("check ").append(hex8(crc32_of(std::string_view(text).substr(0, head), tail)));
    text.append("\n").append(tail);
    return text;
}

std::optional<std::string> take_comment(std::string_view patch_card, std::uint64_t seed) {
    std::string comment =
        std::string(seed_label) + std::to_string(seed) + "\n" + std::string(patch_card);
    if (comment.size() > max_info_comment_bytes) return std::nullopt;
    return comment;
}

bool looks_like_wav(std::string_view first_bytes) {
    return first_bytes.size() >= 12 && first_bytes.substr(0, 4) == "RIFF" &&
           first_bytes.substr(8, 4) == "WAVE";
}

std::optional<std::string> other_riff_kind(std::string_view first_bytes) {
    constexpr std::string_view wave64_riff("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16);
    if (first_bytes.starts_with(wave64_riff)) return "a Sony Wave64 file";
    if (first_bytes.size() < 12 || looks_like_wav(first_bytes)) return std::nullopt;
    const std::string_view id = first_bytes.substr(0, 4);
    const std::string_view form = first_bytes.substr(8, 4);
    if (id == "RF64" || id == "BW64") return "an " + std::string(id) + " file";
    if (id == "RIFX") return "a big-endian RIFX file";
    if (id == "RIFF") {
        const bool printable = std::all_of(form.begin(), form.end(),
                                           [](char c) { return c >= 0x20 && c < 0x7f; });
        return printable ? "a RIFF file of the form '" + std::string(form) + "'"
                         : std::string("a RIFF file of another form");
    }
    return std::nullopt;
}

TakeRecipe read_take_recipe(const std::string& path) {
    SF_INFO info{};
    const SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw Error(std::string("cannot be read as a WAV file: ") + sf_strerror(nullptr));
    return recipe_of(file.get());
}

TakeRecipe take_recipe_of_bytes(std::string_view bytes) {
    MemoryFile m{bytes};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    const SoundFile file(sf_open_virtual(&io, SFM_READ, &info, &m));
    if (!file) throw Error(std::string("cannot be read as a WAV file: ") + sf_strerror(nullptr));
    return recipe_of(file.get());
}

TakeRecipe take_recipe_of_text(std::string_view text) { return parse_recipe_chunk(text); }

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
