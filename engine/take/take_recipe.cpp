#include "take_recipe.h"

#include "params/error.h"
#include "version.h"

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace quorvane {
namespace {

constexpr std::string_view software_name = "Quorvane";
constexpr std::string_view seed_label = "seed: ";

struct SoundFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

TakeRecipe recipe_of(SNDFILE* file) {
    const char* software = sf_get_string(file, SF_STR_SOFTWARE);
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    const std::string_view text = comment != nullptr ? comment : "";
    const std::size_t line_end = text.find('\n');
    const std::string_view seed_text =
        text.starts_with(seed_label) && line_end != std::string_view::npos
            ? text.substr(seed_label.size(), line_end - seed_label.size())
            : std::string_view();
    TakeRecipe recipe;
    const auto [end, ec] =
        std::from_chars(seed_text.data(), seed_text.data() + seed_text.size(), recipe.seed);
    if (software == nullptr || !std::string_view(software).starts_with(software_name) ||
        seed_text.empty() || ec != std::errc{} || end != seed_text.data() + seed_text.size() ||
        line_end + 1 == text.size())
        throw Error("a WAV file without a Quorvane patch and seed");
    recipe.software = software;
    recipe.patch_card = std::string(text.substr(line_end + 1));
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

std::string take_comment(std::string_view patch_card, std::uint64_t seed) {
    return std::string(seed_label) + std::to_string(seed) + "\n" + std::string(patch_card);
}

bool looks_like_wav(std::string_view first_bytes) {
    return first_bytes.size() >= 12 && first_bytes.substr(0, 4) == "RIFF" &&
           first_bytes.substr(8, 4) == "WAVE";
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

}  // namespace quorvane
