#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What a take's reader needs of a RIFF WAVE file, from one pass over its chunks in order: those
// ahead of the samples (the header, which libsndfile checks), the samples skipped, and those after
// them. A file on disk and a pipe are read by the same pass, so they give the same answer. An RF64
// file (a WAV file of 64-bit sizes, for takes past 4 GiB) is walked the same way, its samples'
// length taken from its ds64 chunk.
struct TakeChunks {
    // The bytes from the file's start up to and including the head (id and size) of its "data"
    // chunk; all there are when the file ends before one.
    std::string header;
    // The software and comment of the first LIST/INFO chunk (ISFT, ICMT), up to their first NUL.
    std::optional<std::string> software;
    std::optional<std::string> comment;
    // The contents of the "qrcp" chunks, wherever they stand; the walk stops at a second one.
    std::vector<std::string> recipes;
    // From the "fmt " chunk: bytes a second and a frame (0 when there is none).
    std::uint64_t byte_rate = 0;
    std::uint64_t frame_bytes = 0;
    // The samples' length as the "data" chunk gives it (in RF64, as the ds64 chunk gives it),
    // and how much of it the file holds. Writers to a pipe give 0xFFFFFFFF, "to the end" (in
    // RF64, 0 or all ones in ds64): then the length is unknown.
    std::uint64_t sample_bytes = 0;
    std::uint64_t sample_bytes_held = 0;
    bool samples_of_unknown_length = false;

    // Whether the file ends before the samples its "data" chunk gives.
    bool samples_cut_short() const;
};

// The most header a take's reader takes, in bytes: a take's own is at most max_take_header_bytes
// (take_recipe.h); the rest is room for chunks that other programs add.
inline constexpr std::size_t max_read_header_bytes = std::size_t{1} << 20;

// The chunks of a WAV file's bytes (its header at least). A chunk ahead of the samples that would
// end past max_read_header_bytes, and a recipe chunk after them longer than a take's header can
// be, throw Error at once, before anything of them is read.
TakeChunks take_chunks_of_bytes(std::string_view bytes);

// The same for a WAV file read from `fd` (a file, a pipe, a FIFO or a device) from where
// `first_bytes`, the bytes already read of it, end: its samples are skipped in a file and read
// and let go from anything else, so that a pipe's writer is never stopped by a broken pipe. Throws Error with the system's reason
// when it cannot be read; Cancelled when `cancel` is raised while it waits (a signal breaks off
// the wait).
TakeChunks read_take_chunks(int fd, std::string first_bytes, const std::atomic<bool>* cancel);

}  // namespace quorvane
