#pragma once

#include "params/value.h"
#include "take_value/take_ends.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::patchcard {

// What a load reads: a card's members, and the seed, ends and stereo width when they came from a
// rendered take (a take made without ends gives none, which a load repeats as it does the seed).
struct PatchSource {
    ValueMembers card;
    std::optional<std::uint64_t> seed;
    std::optional<TakeEnds> ends;
    std::optional<double> stereo_width{};  // a take's: 0 for a mono take
    std::optional<std::string> warning{};  // a line to tell the user though the take loads
};

// Reads a patch card, or the patch and seed a rendered take records (a regular WAV or FLAC file,
// recognised by its first bytes whatever its name). Throws Error naming the file when it cannot be
// read, is no card, is a WAV or FLAC file without a Quorvane patch, is a take whose recorded
// patch or seed was altered (its card no longer the one the card writer makes, or its check
// failing), or is another kind of RIFF file (RF64, RIFX, Wave64); Cancelled when `cancel` is
// raised. A take is read as read_patch_source_fd reads one, to the same answer. Names in
// messages have their control characters escaped.
PatchSource read_patch_source(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// The same for bytes already read, `name` standing for them in messages. A take's bytes may stop
// after its header.
PatchSource patch_source_of_bytes(std::string_view bytes, const std::string& name);

// Reads a card or take from an open file descriptor (standard input). Of a take only its header
// and the chunks after its samples are kept; the samples of a pipe are read and let go, so that
// its writer is not stopped by a broken pipe. Throws Error as read_patch_source does; Cancelled
// when `cancel` is raised while it waits.
PatchSource read_patch_source_fd(int fd, const std::string& name,
                                 const std::atomic<bool>* cancel = nullptr);

}  // namespace quorvane::patchcard
