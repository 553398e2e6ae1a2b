#include "patchcard/patch_source.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "params/param_set.h"
#include "patchcard/card_format.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "take/byte_source.h"
#include "take/flac_recipe.h"
#include "take/preview_recipe.h"
#include "take/take_recipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvane::patchcard {
namespace {

// Past this a card is no card.
constexpr std::size_t max_read_bytes = std::size_t{64} << 20;

// A take holds its card exactly as the card writer makes it: all the patch keys in their order
// and the marker last, in the writer's layout. Anything else was altered after the render.
void check_writers_own(const ValueMembers& card, std::string_view text) {
    bool as_written = card.size() == patch_key_count + 1 &&
                      card.back().first == marker_key &&
                      card.back().second == Value(std::string(marker_value));
    for (std::size_t i = 0; as_written && i < patch_key_count; ++i)
        as_written = card[i].first == patch_key_name(all_patch_keys()[i]);
    if (!as_written || card_json_text(Value(card)) != text)
        throw Error("its recorded patch was altered: it is not the card Quorvane wrote");
}

PatchSource source_of_recipe(const TakeRecipe& recipe) {
    ValueMembers card;
    try {
        card = parse_patch_card(recipe.patch_card);
    } catch (const Error& e) {
        throw Error(std::string("the patch it records: ") + e.what());
    }
    check_writers_own(card, recipe.patch_card);
    std::optional<std::string> warning;
    for (const std::string& line : recipe.warnings)
        warning = warning ? *warning + "\n" + line : line;
    PatchSource source{std::move(card), recipe.seed, recipe.ends, recipe.stereo_width,
                       std::move(warning)};
    source.chain = recipe.piece.chain;
    source.join_seconds = recipe.piece.join_seconds;
    for (const RecordedPart& part : recipe.piece.then) {
        ValueMembers later;
        try {
            later = parse_patch_card(part.patch_card);
        } catch (const Error& e) {
            throw Error(std::string("a later patch it records: ") + e.what());
        }
        check_writers_own(later, part.patch_card);
        source.then.push_back(PatchSource::LaterPart{std::move(later), part.count});
    }
    return source;
}

// Reads until `bytes` holds `size` bytes or the input ends. Answers an interrupt.
void read_into(int fd, std::string& bytes, std::size_t size, const std::string& name,
               const std::atomic<bool>* cancel) {
    char buffer[1 << 16];
    while (bytes.size() < size) {
        if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, size - bytes.size()));
        if (n < 0 && errno == EINTR) {
            if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
            continue;
        }
        if (n < 0) throw Error("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) return;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// A take read from `fd`, whose first bytes were read already, by `read`: the one way a take is
// read, from a file, standard input or a pipe named by its path. Whatever the answer, a pipe is
// read to its end, so that its writer finishes instead of being stopped by a broken pipe.
template <typename Read>
PatchSource take_source(int fd, const std::atomic<bool>* cancel, Read&& read) {
    PatchSource source;
    try {
        source = read();
    } catch (const Cancelled&) {
        throw;
    } catch (const Error&) {
        drain_stream(fd, cancel);
        throw;
    }
    drain_stream(fd, cancel);
    return source;
}

// A take's error, which does not name the file, as it reaches the user: beginning with `name`.
template <typename Read>
auto named(const std::string& name, Read&& read) {
    try {
        return read();
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
}

const char* const not_card_or_take = " is not a patch card or a Quorvane take: ";

Error not_a_take(const std::string& name, std::string_view first_bytes) {
    return Error(name + " is " + *other_riff_kind(first_bytes) +
                 ", no card and no take (a take is a RIFF WAVE or FLAC file)");
}

// What the bytes are, once they are neither a take nor another RIFF file: a card, or, when they
// are no text and do not begin as a JSON object does, no card either.
PatchSource card_source(std::string_view bytes, const std::string& name,
                        const std::atomic<bool>* cancel) {
    if (bytes.starts_with("RIFF") && bytes.size() < 12)
        throw Error(name + not_card_or_take + "it ends after " + std::to_string(bytes.size()) +
                    " bytes, within the 12 that begin a RIFF file");
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{') {
        if (const std::optional<std::string> reason = no_text_reason(bytes))
            throw Error(name + not_card_or_take + "it is no text (" + *reason +
                        ") and does not begin as a RIFF WAVE or FLAC file does");
    }
    try {
        return {parse_patch_card(bytes, cancel), std::nullopt, std::nullopt};
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
}

PatchSource flac_source(const FlacTakeBytes& bytes, const std::string& name) {
    if (!looks_like_flac(bytes.header))
        throw Error(name + not_card_or_take +
                    "no FLAC stream follows its ID3v2 tag (a take is a RIFF WAVE or FLAC file)");
    return named(name, [&] { return source_of_recipe(flac_take_recipe(bytes)); });
}

bool begins_as_flac(std::string_view first_bytes) {
    return looks_like_flac(first_bytes) || id3v2_tag_bytes(first_bytes).has_value();
}

// An Ogg stream, or MPEG audio after an ID3v2 tag or without one: a preview's beginning.
bool begins_as_preview(std::string_view bytes) {
    return looks_like_ogg(bytes) || mpeg_audio_follows_id3v2(bytes) ||
           looks_like_mpeg_audio(bytes);
}

PatchSource preview_source(const PreviewBytes& bytes, const std::string& name) {
    return named(name, [&] { return source_of_recipe(preview_take_recipe(bytes)); });
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

}  // namespace

PatchSource read_patch_source(const std::string& path, const std::atomic<bool>* cancel) {
    // Any kind of file the system opens for reading: a regular file, a named pipe or one that
    // a shell's process substitution names, a device. All are read by the one way standard
    // input is read. Opening a named pipe waits for a writer: an interrupt (which breaks off the
    // wait) is answered at once.
    const std::string name = quoted_name(path);
    int fd = -1;
    do {
        if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw Error("cannot open " + name + ": " + std::strerror(errno));
    const ClosedAtEnd closed{fd};
    return read_patch_source_fd(fd, name, cancel);
}

PatchSource patch_source_of_bytes(std::string_view bytes, const std::string& name) {
    if (!looks_like_wav(bytes) && other_riff_kind(bytes)) throw not_a_take(name, bytes);
    if (begins_as_preview(bytes)) return preview_source(preview_bytes_of(bytes), name);
    if (begins_as_flac(bytes)) return flac_source(flac_take_bytes_of(bytes), name);
    if (!looks_like_wav(bytes)) return card_source(bytes, name, nullptr);
    return named(name, [&] { return source_of_recipe(take_recipe_of_bytes(bytes)); });
}

PatchSource read_patch_source_fd(int fd, const std::string& name,
                                 const std::atomic<bool>* cancel) {
    std::string bytes;
    read_into(fd, bytes, 16, name, cancel);
    if (looks_like_wav(bytes))
        return take_source(fd, cancel, [&] {
            return named(name, [&] {
                return source_of_recipe(read_take_recipe(fd, std::move(bytes), cancel));
            });
        });
    // What follows an ID3v2 tag tells an MP3 preview from a FLAC take.
    if (const std::optional<std::size_t> tag = id3v2_tag_bytes(bytes);
        tag && *tag <= max_preview_tag_bytes)
        read_into(fd, bytes, *tag + 4, name, cancel);
    if (begins_as_preview(bytes))
        return take_source(fd, cancel, [&] {
            const PreviewBytes preview =
                named(name, [&] { return read_preview_bytes(fd, std::move(bytes), cancel); });
            return preview_source(preview, name);
        });
    if (begins_as_flac(bytes))
        return take_source(fd, cancel, [&] {
            const FlacTakeBytes take =
                named(name, [&] { return read_flac_take_bytes(fd, std::move(bytes), cancel); });
            return flac_source(take, name);
        });
    if (other_riff_kind(bytes)) {
        drain_stream(fd, cancel);
        throw not_a_take(name, bytes);
    }
    read_into(fd, bytes, max_read_bytes + 1, name, cancel);
    if (bytes.size() > max_read_bytes)
        throw Error(name + " is too large for a patch card (over 64 MiB)");
    return card_source(bytes, name, cancel);
}

}  // namespace quorvane::patchcard
