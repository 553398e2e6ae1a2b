/*
 * Carries one take from its plan or its source to a set of sinks, in one of two ways. A whole take
 * is planned, prepared and cut into blocks that worker threads compute, while the calling thread
 * hands them on in order; a streamed take is pulled block by block from a callback on the calling
 * thread alone. Both lean on one guard object that counts the sinks begun and abandons them unless
 * the finish was reached, so an early return or an exception needs no cleanup of its own.
 */
#include "take_flow.h"

#include "base/error.h"
#include "pipeline/buffer_ring.h"
#include "pipeline/ordered_pipeline.h"
#include "prepare/prepared_take.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Rounds up, for a not negative and b positive: 10 samples in blocks of 4 give (10 + 3) / 4 = 3
// blocks.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Rooms ahead are cut at cache lines: two sinks' rooms never share one, and each starts aligned.
std::size_t cache_lines(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

// The sinks of one take: begun in order, and abandoned on the way out unless all finished, so
// that any exception, and a stop, leave nothing behind.
class SinkGroup {
public:
    explicit SinkGroup(std::span<TakeSink* const> sinks) : sinks_(sinks) {}
    ~SinkGroup() {
        if (finished_) return;
        for (std::size_t i = 0; i < begun_; ++i) sinks_[i]->abandon();
    }
    SinkGroup(const SinkGroup&) = delete;
    SinkGroup& operator=(const SinkGroup&) = delete;

    void begin(const TakeFormat& format) {
        for (TakeSink* sink : sinks_) {
            sink->begin(format);
            // Counted only once begin has returned, so a sink that throws there is not abandoned,
            // while those before it are.
            ++begun_;
        }
    }
    void prepared(const PreparedTake& take) const {
        for (TakeSink* sink : sinks_) sink->prepared(take);
    }
    // Where each sink's room ahead starts within a block's room, for blocks of `samples`; the
    // last entry is the whole room's size.
    std::vector<std::size_t> ahead_offsets(std::size_t samples) const {
        std::vector<std::size_t> at{0};
        // Sinks asking for 100, 0 and 10 bytes give offsets 0, 128, 128, 192: the second gets an
        // empty span, and the last entry sizes the whole room.
        for (const TakeSink* sink : sinks_) at.push_back(at.back() + cache_lines(sink->ahead_bytes(samples)));
        return at;
    }
    void ahead(std::int64_t first, std::span<const double> block, std::span<std::byte> room,
               const std::vector<std::size_t>& at) const {
        for (std::size_t i = 0; i < sinks_.size(); ++i)
            sinks_[i]->ahead(first, block, room.subspan(at[i], at[i + 1] - at[i]));
    }
    void write(std::int64_t first, std::span<const double> block, std::span<const std::byte> room,
               const std::vector<std::size_t>& at) const {
        for (std::size_t i = 0; i < sinks_.size(); ++i)
            sinks_[i]->write(first, block, room.subspan(at[i], at[i + 1] - at[i]));
    }
    void finish() {
        for (TakeSink* sink : sinks_) sink->finish();
        // Set after the last finish has returned: if one throws, the destructor abandons every
        // sink, those already finished included.
        finished_ = true;
    }

private:
    std::span<TakeSink* const> sinks_;
    std::size_t begun_ = 0;
    bool finished_ = false;
};

// The take's blocks on all cores, each handed to the sinks in order from the calling thread.
void write_blocks(const PreparedTake& take, const RenderControl& control, const SinkGroup& sinks) {
    const std::int64_t n = take.total_samples();
    const unsigned threads = work_threads(control);
    const std::int64_t block = work_block_samples(control, n);
    const std::int64_t blocks = ceil_div(n, block);
    // A short take needs no more slots than it has blocks. The rings and the pipeline must be
    // given the same window, as the slots hold only that many blocks at a time.
    const std::int64_t window = std::min(blocks, ring_blocks(threads));
    const std::int64_t channels = take.channels();
    const BufferRing<double> ring(window, block * channels);
    // Without a loop this ring has no slots, and produce passes an empty span instead of asking
    // for one.
    const BufferRing<double> tails(take.ends().loop_seconds > 0 ? window : 0, block * channels);
    const std::vector<std::size_t> at =
        sinks.ahead_offsets(static_cast<std::size_t>(block * channels));
    const BufferRing<std::byte> rooms(at.back() > 0 ? window : 0,
                                      static_cast<std::int64_t>(at.back()));
    // In samples, not frames, and shorter for the last block: 10 stereo frames in blocks of 4 give
    // 8, 8 and 4.
    const auto length = [&](std::int64_t b) { return std::min(block, n - b * block) * channels; };
    const auto room = [&](std::int64_t b) {
        return rooms.slots > 0 ? rooms.slot(b, rooms.size) : std::span<std::byte>();
    };
    const double from = take.preparation_share();
    const auto produce = [&](std::int64_t b) {
        const std::span<double> out = ring.slot(b, length(b));
        take_samples(take, b * block, out,
                     tails.slots > 0 ? tails.slot(b, length(b)) : std::span<double>());
        sinks.ahead(b * block, out, room(b), at);
    };
    const auto consume = [&](std::int64_t b) {
        sinks.write(b * block, ring.slot(b, length(b)), room(b), at);
        // Blocks share what the preparation left of the progress: with a share of 0.2 and 4
        // blocks, the first ends at 0.4 and the last at 1.
        if (control.on_progress)
            control.on_progress(from + (1.0 - from) * (static_cast<double>(b + 1) /
                                                         static_cast<double>(blocks)));
    };
    if (!ordered_pipeline(threads, blocks, window, produce, consume, control.cancel))
        throw RenderCancelled();
}

}  // namespace

TakeFormat take_format(const TakePlan& plan) {
    return TakeFormat{plan.render.sr, plan.total_samples, plan.channels, plan.format,
                      plan.seed,      plan.ends,          plan.stereo_width, recorded_piece(plan)};
}

RenderSummary run_take_flow(const Take& take, const RenderControl& control,
                            std::span<TakeSink* const> sinks) {
    const TakePlan plan = plan_take(take);
    // Declared outside the try, so the sinks are abandoned whichever error leaves this function,
    // the translated one included.
    SinkGroup group(sinks);
    group.begin(take_format(plan));
    double loop_scale = 1.0;
    try {
        const PreparedTake prepared = prepare_take(plan, control);
        group.prepared(prepared);
        write_blocks(prepared, control, group);
        // Copied out because the prepared take is gone before the sinks finish.
        loop_scale = prepared.loop_scale();
    } catch (const std::bad_alloc&) {
        throw Error(not_enough_memory_text("to render " +
                                           std::to_string(plan.total_samples) + " samples"));
    }
    group.finish();
    RenderSummary summary{plan.seed,  plan.render.sr, plan.total_samples, plan.format,
                          loop_scale, plan.channels,  plan.stereo_width};
    if (plan.is_piece()) {
        summary.takes = plan.piece.takes();
        summary.join_seconds = plan.piece.join_seconds;
        // Counts the parts whose own rate differs from the rate the piece is rendered at.
        for (std::size_t p = 0; p < plan.parts.size(); ++p)
            if (plan.parts[p].own_rate != plan.render.sr)
                ++summary.rerated_parts;
    }
    return summary;
}

bool stream_take_flow(const TakeFormat& format,
                      const std::function<std::size_t(std::int64_t first, std::span<double> out)>&
                          next,
                      std::span<TakeSink* const> sinks, std::int64_t from,
                      std::size_t block_samples, std::stop_token stop) {
    SinkGroup group(sinks);
    // No prepared call follows, as a streamed take has no PreparedTake to show.
    group.begin(format);
    const auto channels = static_cast<std::size_t>(format.channels);
    // One block and one room serve every pass, so a sink must be done with them when write
    // returns.
    std::vector<double> block(block_samples * channels);
    const std::vector<std::size_t> at = group.ahead_offsets(block.size());
    std::vector<std::uint64_t> room_words((at.back() + 7) / 8);  // 8-byte aligned room
    const std::span<std::byte> room = std::as_writable_bytes(std::span(room_words));
    for (std::int64_t first = from; !stop.stop_requested();) {
        const std::size_t k = next(first, block);
        if (k == 0) {
            // A source may also return 0 because it was stopped; finishing then would pass a
            // cut-off take for a whole one.
            if (stop.stop_requested()) return false;  // a source stopped is no take's end
            group.finish();
            return true;
        }
        // The source may fill less than the block: 480 stereo frames make 960 samples, and only
        // those reach the sinks. k must not exceed block_samples.
        const std::span<const double> made(block.data(), k * channels);
        group.ahead(first, made, room, at);
        group.write(first, made, room, at);
        first += static_cast<std::int64_t>(k);
    }
    return false;
}

}  // namespace quorvane
