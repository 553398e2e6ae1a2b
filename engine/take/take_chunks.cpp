#include "take_chunks.h"

#include "base/error.h"
#include "byte_source.h"
#include "take_recipe.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quorvane {
namespace {

// A take's LIST/INFO chunk is a few kilobytes; a larger one after the samples is skipped unread.
constexpr std::uint64_t max_info_bytes = std::uint64_t{1} << 16;

std::uint64_t little_endian_32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
           std::uint64_t{b[3]} << 24;
}

// The software and comment of a LIST chunk's INFO entries (the bytes after "INFO").
void read_info(std::string_view entries, TakeChunks& chunks) {
    for (std::size_t at = 0; at + 8 <= entries.size();) {
        const std::string_view id = entries.substr(at, 4);
        const std::uint64_t size = little_endian_32(entries.data() + at + 4);
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, entries.size() - at - 8));
        std::string_view value = entries.substr(at + 8, length);
        value = value.substr(0, value.find('\0'));
        if (id == "ISFT" && !chunks.software) chunks.software = std::string(value);
        if (id == "ICMT" && !chunks.comment) chunks.comment = std::string(value);
        const std::uint64_t next = at + 8 + size + (size & 1);
        if (next > entries.size()) return;
        at = static_cast<std::size_t>(next);
    }
}

std::uint64_t little_endian_16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8;
}

std::uint64_t little_endian_64(const char* p) {
    return little_endian_32(p) | little_endian_32(p + 4) << 32;
}

// What a 32-bit size of all ones stands for in RF64: look in the ds64 chunk.
constexpr std::uint64_t size_in_ds64 = 0xFFFFFFFF;

// Takes what the reader looks at from one chunk: a recipe, the first INFO list, the format, or
// (in RF64) the samples' 64-bit length.
void keep(std::string_view id, std::string_view contents, TakeChunks& chunks, bool& info_seen,
          std::optional<std::uint64_t>& ds64_data_bytes) {
    if (id == "ds64" && contents.size() >= 16 && !ds64_data_bytes) {
        ds64_data_bytes = little_endian_64(contents.data() + 8);
    } else if (id == "fmt " && contents.size() >= 14 && chunks.byte_rate == 0) {
        chunks.byte_rate = little_endian_32(contents.data() + 8);
        chunks.frame_bytes = little_endian_16(contents.data() + 12);
    } else if (id == "qrcp") {
        chunks.recipes.emplace_back(contents);
    } else if (id == "LIST" && !info_seen && contents.starts_with("INFO")) {
        info_seen = true;
        read_info(contents.substr(4), chunks);
    }
}

TakeChunks walk(ByteSource& source, std::string first_bytes) {
    TakeChunks chunks;
    std::string& header = chunks.header;
    header = std::move(first_bytes);
    if (header.size() < 16) source.read(header, 16 - header.size());  // RF64's ds64 id too
    if (!looks_like_wav(header)) return chunks;  // libsndfile says what it is

    bool info_seen = false;
    std::optional<std::uint64_t> ds64_data_bytes;  // the RF64 samples' length
    const bool rf64 = header.starts_with("RF64");
    std::size_t at = 12;
    std::uint64_t samples = 0;
    // Ahead of the samples every byte is kept: libsndfile reads the header.
    for (;;) {
        if (header.size() < at + 8) source.read(header, at + 8 - header.size());
        if (header.size() < at + 8) return chunks;  // it ends early; libsndfile says so
        const std::string id = header.substr(at, 4);
        const std::uint64_t size = little_endian_32(header.data() + at + 4);
        if (id == "data") {
            if (rf64 && size == size_in_ds64) {
                // A writer that could not seek back to the header leaves its ds64 sizes 0 or all
                // ones; then the samples run to the end.
                const std::uint64_t length = ds64_data_bytes.value_or(0);
                chunks.samples_of_unknown_length = length == 0 || length == ~std::uint64_t{0};
                chunks.sample_bytes = length;
                samples = chunks.samples_of_unknown_length ? ~std::uint64_t{0}
                                                           : length + (length & 1);
            } else {
                samples = size + (size & 1);
                chunks.sample_bytes = size;
                chunks.samples_of_unknown_length = size == 0xFFFFFFFF;
            }
            break;
        }
        const std::uint64_t end = at + 8 + size + (size & 1);
        if (end > max_read_header_bytes)
            throw Error("a WAV file whose header is too long for a take's");
        if (header.size() < end) source.read(header, static_cast<std::size_t>(end) - header.size());
        const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(size),
                                                       header.size() - at - 8);
        keep(id, std::string_view(header).substr(at + 8, have), chunks, info_seen, ds64_data_bytes);
        if (chunks.recipes.size() > 1 || header.size() < end) return chunks;
        at = static_cast<std::size_t>(end);
    }
    // Bytes already read past the data chunk's head are the samples' (or, for a short data
    // chunk, what follows it).
    std::string ahead = header.substr(at + 8);
    header.resize(at + 8);
    const std::uint64_t in_ahead = std::min<std::uint64_t>(samples, ahead.size());
    ahead.erase(0, static_cast<std::size_t>(in_ahead));
    chunks.sample_bytes_held = std::min(
        chunks.sample_bytes, in_ahead + source.skip(samples - in_ahead));

    const auto take = [&](std::size_t n) {
        std::string bytes = ahead.substr(0, n);
        ahead.erase(0, bytes.size());
        if (bytes.size() < n) source.read(bytes, n - bytes.size());
        return bytes;
    };
    const auto pass = [&](std::uint64_t n) {
        const std::uint64_t k = std::min<std::uint64_t>(n, ahead.size());
        ahead.erase(0, static_cast<std::size_t>(k));
        source.skip(n - k);
    };
    // After the samples only what the reader looks at is read; the rest is passed over.
    for (;;) {
        const std::string head = take(8);
        if (head.size() < 8) return chunks;
        const std::string_view id = std::string_view(head).substr(0, 4);
        const std::uint64_t size = little_endian_32(head.data() + 4);
        const bool recipe = id == "qrcp";
        if (recipe && size > max_take_header_bytes)
            throw Error("a WAV file whose recipe is too long for a take's");
        if (recipe || (id == "LIST" && !info_seen && size <= max_info_bytes)) {
            const std::string contents = take(static_cast<std::size_t>(size));
            keep(id, contents, chunks, info_seen, ds64_data_bytes);
            if (chunks.recipes.size() > 1 || contents.size() < size) return chunks;
            pass(size & 1);
        } else {
            pass(size + (size & 1));
        }
    }
}

}  // namespace

bool TakeChunks::samples_cut_short() const {
    return !samples_of_unknown_length && sample_bytes_held < sample_bytes;
}

TakeChunks take_chunks_of_bytes(std::string_view bytes) {
    MemorySource source(bytes);
    return walk(source, {});
}

TakeChunks read_take_chunks(int fd, std::string first_bytes, const std::atomic<bool>* cancel) {
    FileSource source(fd, cancel);
    return walk(source, std::move(first_bytes));
}

}  // namespace quorvane
