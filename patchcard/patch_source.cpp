#include "patchcard/patch_source.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "params/param_set.h"
#include "patchcard/card_format.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "take/flac_recipe.h"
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
// Past this a FLAC file's metadata is no take's (its recipe, its seek table: tens of KiB at most).
constexpr std::size_t max_flac_header_bytes = std::size_t{1} << 20;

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
    return {std::move(card), recipe.seed, recipe.ends, recipe.stereo_width, recipe.warning};
}

// A take read from `fd`, whose first bytes were read already: the one way a take is read, from
// a file or from standard input. Its errors begin with `name`.
PatchSource take_source(int fd, std::string first_bytes, const std::string& name,
                        const std::atomic<bool>* cancel) {
    try {
        return source_of_recipe(read_take_recipe(fd, std::move(first_bytes), cancel));
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
}

// Reads until `bytes` holds `size` bytes or the input ends. Answers an interrupt.
void read_into(int fd, std::string& bytes, std::size_t size, const std::string& name,
               const std::atomic<bool>* cancel) {
    char buffer[1 << 16];
    while (bytes.size() < size) {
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

// A FLAC stream's metadata blocks, its first bytes read already: all a take's recipe needs. Stops
// early at the input's end; libFLAC then says what is missing.
void read_flac_header(int fd, std::string& bytes, const std::string& name,
                      const std::atomic<bool>* cancel) {
    for (std::size_t at = 4;;) {
        read_into(fd, bytes, at + 4, name, cancel);
        if (bytes.size() < at + 4) return;
        const auto* head = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t end =
            at + 4 + (std::size_t{head[1]} << 16 | std::size_t{head[2]} << 8 | head[3]);
        if (end > max_flac_header_bytes)
            throw Error(name + ": a FLAC file whose header is too long for a take's");
        if (head[0] & 0x80) {  // the last metadata block
            read_into(fd, bytes, end, name, cancel);
            return;
        }
        at = end;
    }
}

// Reads the rest of a pipe and lets it go, so that its writer finishes instead of being stopped
// by a broken pipe. Answers an interrupt.
void drain(int fd, const std::atomic<bool>* cancel) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
            continue;
        }
        if (n <= 0) return;
    }
}

// A FLAC take read from `fd`, whose first bytes were read already, from a file or from standard
// input alike: its metadata, then the rest let go. Its errors begin with `name`.
PatchSource flac_take_source(int fd, std::string bytes, const std::string& name,
                             const std::atomic<bool>* cancel) {
    read_flac_header(fd, bytes, name, cancel);
    PatchSource source;
    try {
        source = source_of_recipe(flac_take_recipe_of_bytes(bytes));
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
    drain(fd, cancel);
    return source;
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

Error not_a_take(const std::string& name, std::string_view first_bytes) {
    return Error(name + " is " + *other_riff_kind(first_bytes) +
                 ", no card and no take (a take is a RIFF WAVE or FLAC file)");
}

}  // namespace

PatchSource read_patch_source(const std::string& path, const std::atomic<bool>* cancel) {
    // Only a regular file is looked into here; anything else (a named pipe above all, which must
    // be opened and read once only) goes to the card reader, which also says why a file cannot
    // be opened.
    struct stat st {};
    const int fd = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                       ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                       : -1;
    if (fd < 0) return {read_patch_card(path, cancel), std::nullopt, std::nullopt};
    const ClosedAtEnd closed{fd};
    std::string first;
    read_into(fd, first, 16, quoted_name(path), cancel);
    if (looks_like_wav(first)) return take_source(fd, std::move(first), quoted_name(path), cancel);
    if (looks_like_flac(first))
        return flac_take_source(fd, std::move(first), quoted_name(path), cancel);
    if (other_riff_kind(first)) throw not_a_take(quoted_name(path), first);
    return {read_patch_card(path, cancel), std::nullopt, std::nullopt};
}

PatchSource patch_source_of_bytes(std::string_view bytes, const std::string& name) {
    if (!looks_like_wav(bytes) && other_riff_kind(bytes)) throw not_a_take(name, bytes);
    try {
        if (looks_like_wav(bytes)) return source_of_recipe(take_recipe_of_bytes(bytes));
        if (looks_like_flac(bytes)) return source_of_recipe(flac_take_recipe_of_bytes(bytes));
        return {parse_patch_card(bytes), std::nullopt, std::nullopt};
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
}

PatchSource read_patch_source_fd(int fd, const std::string& name,
                                 const std::atomic<bool>* cancel) {
    std::string bytes;
    read_into(fd, bytes, 16, name, cancel);
    if (looks_like_wav(bytes)) return take_source(fd, std::move(bytes), name, cancel);
    if (looks_like_flac(bytes)) return flac_take_source(fd, std::move(bytes), name, cancel);
    if (!other_riff_kind(bytes)) {
        read_into(fd, bytes, max_read_bytes + 1, name, cancel);
        if (bytes.size() > max_read_bytes)
            throw Error(name + " is too large for a patch card (over 64 MiB)");
    }
    return patch_source_of_bytes(bytes, name);
}

}  // namespace quorvane::patchcard
