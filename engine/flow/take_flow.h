#pragma once

#include "prepare/render_control.h"
#include "prepare/take_plan.h"
#include "take_value/take.h"
#include "take_sink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>
#include <stop_token>

namespace quorvane {

// What a finished take was: enough to make it again (with the same parameter set) and to
// describe it.
struct RenderSummary {
    std::uint64_t seed = 0;
    std::int64_t sample_rate = 0;
    std::int64_t total_samples = 0;
    SampleFormat format = SampleFormat::float32;
    // What the whole take was scaled by so that its loop's crossfade stays within the peak limit
    // (1: not at all).
    double loop_scale = 1.0;
    int channels = 1;  // 2 for a stereo take
    double stereo_width = 0;  // the stereo take's width; 0 for a mono take
    // A piece's takes (1: a take alone), its join, and how many of its later parts it made at
    // its first part's rate instead of the one their patch says.
    std::int64_t takes = 1;
    double join_seconds = 0;
    std::int64_t rerated_parts = 0;
};

// The one way a take flows: from the drone of the take's patch, through its ends, to the sinks a
// route chooses. Plans the take once (plan_take: every check, and the seed), lets every sink begin
// (each may refuse the take before any work), prepares the take, then makes its blocks on all
// cores and hands each one, in order and in place, to every sink; finishes them all at the end. On
// any failure or a cancel every sink is abandoned and the error rethrown (RenderCancelled for a
// cancel). Progress covers the preparation and the blocks.
RenderSummary run_take_flow(const Take& take, const RenderControl& control,
                            std::span<TakeSink* const> sinks);

// What a sink is told of a planned take in begin.
// A piece's format tells its parts' takes and its join; the cards are the file sink's to give.
TakeFormat take_format(const TakePlan& plan);

// A take whose blocks are made one after another as they are wanted, by a source that may change
// while it plays (the audition's): next(first, out) fills the first k frames of `out` (interleaved,
// format.channels samples each) with take frames [first, first + k) and returns k, 0 once the
// take has ended; block_samples counts frames. The blocks go to the sinks
// as run_take_flow hands them (begin with `format`, write in order, finish), on the calling
// thread, from take sample `from` on; a sink may wait in write (a stream that runs ahead of the speakers) and must return
// soon once `stop` is requested. Returns true when the take ended and every sink finished; false
// when stopped, with every sink abandoned. A failure abandons them all and is rethrown.
bool stream_take_flow(const TakeFormat& format,
                      const std::function<std::size_t(std::int64_t first, std::span<double> out)>&
                          next,
                      std::span<TakeSink* const> sinks, std::int64_t from,
                      std::size_t block_samples, std::stop_token stop);

}  // namespace quorvane
