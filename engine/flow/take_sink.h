#pragma once

#include "take_value/sample_format.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"
#include "prepare/prepared_take.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane {

// What a sink learns of a take before its first block.
struct TakeFormat {
    std::int64_t sample_rate = 0;
    std::int64_t total_samples = 0;  // frames
    int channels = 1;  // 2 for a stereo take: every block holds frames of L, R
    SampleFormat format = SampleFormat::float32;  // the file's, for sinks that write one
    std::uint64_t seed = 0;
    TakeEnds ends;
    double stereo_width = 0;  // take_stereo.h: above 0 with two channels
    // A piece's parts as its file records them (take_piece.h); a take alone for any other.
    RecordedPiece piece{};
};

// A destination of a take's blocks: a file, a meter, a picture, the speakers. A block is a run of
// frames, each of `channels` samples interleaved (left, then right); positions (`first`, the
// take's length) count frames, sizes of blocks count samples. The take flow calls
// begin, then prepared (for a take made whole ahead), then write for every block in order, then
// finish; or abandon, instead of the rest, once anything fails or the take is cancelled. A sink
// that throws stops the flow, and every other sink is abandoned.
class TakeSink {
public:
    virtual ~TakeSink() = default;

    // Before any work: a sink that cannot take this take throws here, and nothing is made.
    virtual void begin(const TakeFormat& format) = 0;
    // The take is prepared and its blocks come next; for a sink that needs more of it than its
    // blocks (the pitch curve of a picture).
    virtual void prepared(const PreparedTake& take) { static_cast<void>(take); }

    // Work on a block ahead of its write (a file's conversion), on the thread that made it, many
    // blocks at once and in any order: how many bytes of room it needs for `samples` samples (0:
    // none), and the work itself on frames [first, first + block.size() / channels). It must be
    // safe to call from several threads while write runs.
    virtual std::size_t ahead_bytes(std::size_t samples) const {
        static_cast<void>(samples);
        return 0;
    }
    virtual void ahead(std::int64_t first, std::span<const double> block,
                       std::span<std::byte> room) const {
        static_cast<void>(first);
        static_cast<void>(block);
        static_cast<void>(room);
    }

    // Frames [first, first + block.size() / channels), in order, read in place (no copy is made
    // for a sink), with the room ahead filled for it.
    virtual void write(std::int64_t first, std::span<const double> block,
                       std::span<const std::byte> ahead) = 0;

    // After the last block; a sink that fails here fails the take.
    virtual void finish() {}
    // Instead of finish: the take stopped. Leave nothing behind; never throws.
    virtual void abandon() noexcept {}
};

}  // namespace quorvane
