#include "patchcard/patch_source.h"

#include "params/error.h"
#include "patchcard/card_reader.h"
#include "take/take_recipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvane::patchcard {
namespace {

// Past this a card is no card; a take's header (with its recipe) is far shorter.
constexpr std::size_t max_read_bytes = std::size_t{64} << 20;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

PatchSource source_of_recipe(const TakeRecipe& recipe) {
    try {
        return {parse_patch_card(recipe.patch_card), recipe.seed};
    } catch (const Error& e) {
        throw Error(std::string("the patch it records: ") + e.what());
    }
}

// Up to `limit` bytes from the descriptor, fewer at its end.
std::string read_up_to(int fd, std::size_t limit, const std::string& name,
                       const std::atomic<bool>* cancel) {
    std::string bytes;
    char buffer[1 << 16];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR) {
            if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
            continue;
        }
        if (n < 0) throw Error("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Whether the file at `path` is a regular file that begins as a WAV file does. Anything else (a
// named pipe above all, which must be opened and read once only) goes to the card reader.
bool is_wav_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // the card reader says why
    char first[12];
    const ssize_t n = ::read(fd, first, sizeof first);
    ::close(fd);
    return n > 0 && looks_like_wav(std::string_view(first, static_cast<std::size_t>(n)));
}

}  // namespace

PatchSource read_patch_source(const std::string& path, const std::atomic<bool>* cancel) {
    if (!is_wav_file(path)) return {read_patch_card(path, cancel), std::nullopt};
    try {
        return source_of_recipe(read_take_recipe(path));
    } catch (const Error& e) {
        throw Error(quoted(path) + ": " + e.what());
    }
}

PatchSource patch_source_of_bytes(std::string_view bytes, const std::string& name) {
    try {
        if (looks_like_wav(bytes)) return source_of_recipe(take_recipe_of_bytes(bytes));
        return {parse_patch_card(bytes), std::nullopt};
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
}

PatchSource read_patch_source_fd(int fd, const std::string& name,
                                 const std::atomic<bool>* cancel) {
    const std::string bytes = read_up_to(fd, max_read_bytes + 1, name, cancel);
    if (bytes.size() > max_read_bytes && !looks_like_wav(bytes))
        throw Error(name + " is too large for a patch card (over 64 MiB)");
    return patch_source_of_bytes(bytes, name);
}

}  // namespace quorvane::patchcard
