#pragma once

#include "params/value.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::patchcard {

// What a load reads: a card's members, and the seed, ends and stereo width when they came from a
// rendered take (a take made without ends gives none, which a load repeats as it does the seed).
struct PatchSource {
    ValueMembers card;
    std::optional<std::uint64_t> seed;
    std::optional<TakeEnds> ends;
    std::optional<double> stereo_width{};  // a take's: 0 for a mono take
    // What to tell the user though the take loads, one line each, apart by line feeds.
    std::optional<std::string> warning{};
    // A take's piece: the first card's takes, the join and each later part's card and takes (a
    // take alone gives one take and no later part).
    struct LaterPart {
        ValueMembers card;
        std::int64_t count = 1;
    };
    std::optional<std::int64_t> chain{};
    std::vector<LaterPart> then{};
    double join_seconds = default_join_seconds;
};

// Reads a patch card, or the patch and seed a rendered take records (a WAV or FLAC file, an ID3v2
// tag ahead of a FLAC stream passed over, or a lossy preview of a take: an Ogg Vorbis, Ogg Opus
// or MP3 file, whose warning then says so; recognised by its first bytes whatever its name), from
// whatever the path names: a regular file, a named pipe, a shell's process substitution, a
// device. Every one is read as read_patch_source_fd reads standard input, to the same answer.
// Throws Error naming the file when it cannot be read, is too large for a card, is a card that
// does not read, is neither a card nor a take (no text that begins as neither file does; a RIFF
// header cut short), is a WAV, FLAC, Ogg or MP3 file without a Quorvane patch, is a take whose
// recorded patch or seed was altered (its card no longer the one the card writer makes, or its
// check failing), or is another kind of RIFF file (RF64, RIFX, Wave64); Cancelled when `cancel`
// is raised. Names in messages have their control characters escaped.
PatchSource read_patch_source(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// The same for bytes already read, `name` standing for them in messages. A take's bytes may stop
// after its header; then, as for a take whose samples stop short, its warning says so.
PatchSource patch_source_of_bytes(std::string_view bytes, const std::string& name);

// Reads a card or take from an open file descriptor (standard input). Of a take only its header,
// the chunks after its samples and the end of a FLAC stream are kept; a pipe is read to its end
// and let go, whether the take loads or is refused, so that its writer is not stopped by a
// broken pipe. Throws Error as read_patch_source does; Cancelled when `cancel` is raised while
// it waits.
PatchSource read_patch_source_fd(int fd, const std::string& name,
                                 const std::atomic<bool>* cancel = nullptr);

}  // namespace quorvane::patchcard
