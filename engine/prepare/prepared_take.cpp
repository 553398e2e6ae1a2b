#include "prepared_drone.h"
#include "prepared_parts.h"
#include "prepared_take.h"
#include "prepared_piece.h"
#include "take_signals.h"

#include "take_plan.h"
#include "take_value/take_stereo.h"
#include "pipeline/buffer_ring.h"
#include "pipeline/ordered_pipeline.h"
#include "render/drone_signal.h"
#include "render/end_shaping.h"
#include "render/render_draws.h"
#include "render/render_plan.h"
#include "render/wander.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// How a render runs. The signal is never held whole as 64-bit reals: it is made block by block
// (16Ki samples by default) by a fused kernel that goes from the sample index to the final sample
// in one sweep (time axis, drift, both slow modulations, wander, main tone, layers, glitches,
// saturation, bit crush, dropouts, gain), on all cores, with vector sines and tanh.
//
// Passes:
//  1. Wander. Worker threads make the N normals into a small ring of 32-bit chunks and the
//     glitch selection as one bit per sample; the calling thread turns the normals into the
//     running sum in strict order as they come (a sequential 32-bit sum; while the next chunk is
//     not ready it makes one itself, as in every pass), gathers min, max and run sums for the
//     mean, and keeps the sum only at the end of every 1024 samples. A block makes its part of
//     the running sum again from there, with the same draws and additions, so
//     the glitch bits (one per sample, 29 MB for the longest render the panel allows) are the
//     only signal-long memory of a long render. A short one (up to 2^24 samples) keeps the whole
//     running sum instead, which its blocks read.
//  2. Peak, only when the settings do not already bound the signal within the limit's threshold
//     (they do with saturation on, or with few and quiet layers): blocks are made only where a
//     bound from the layers' slow beating leaves room for a sample above the peak found so far.
//  3. Loop, only for a take with one: the correlation of the take's head and the drone's
//     continuation past its end, which the crossfade's weights make up for.
// After that every block is a pure function of its index (take_samples): the take flow makes
// them again, bit-identical, on all cores and hands them to its sinks in order.
//
// Random draws come from a counter-based generator (Philox): each kind of draw is a stream of its
// own, indexed by its position in the order a single sequential generator would make it, so a
// block makes exactly the draws it needs. The samples therefore depend only on the parameter set
// and the seed, never on the block size or the number of threads.

namespace quorvane {
namespace {

constexpr std::int64_t wander_chunk = 65536;  // a multiple of both run lengths, and even

static_assert(wander_chunk % wander_sum_run == 0 && wander_chunk % glitch_count_run == 0 &&
              wander_chunk % wander_segment == 0);

std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// The larger of a peak and a sample's magnitude; not a number once either is, as the limit would
// then find no peak to scale to.
double fold_peak(double peak, double x) {
    return std::isnan(x) || std::isnan(peak) ? NAN : std::max(peak, std::fabs(x));
}

// Reports progress from the calling thread: each pass covers its share of the whole.
struct Progress {
    const RenderControl& control;
    double from = 0;
    double share = 0;
    void operator()(double fraction_of_pass) const {
        if (control.on_progress) control.on_progress(from + share * fraction_of_pass);
    }
};

void make_wander(DroneSignal& s, unsigned threads, const RenderControl& control,
                 const Progress& progress, bool keep_whole_sum) {
    const std::int64_t n = s.plan.total_samples;
    const std::int64_t chunks = ceil_div(n, wander_chunk);
    // The draws and the sums pass through a small ring of chunks, and only the carries stay; or,
    // for a short render, straight into the whole running sum, which the blocks then read.
    const std::int64_t window = std::min(chunks, ring_blocks(threads));
    std::shared_ptr<float[]> whole;
    if (keep_whole_sum && n <= wander_whole_samples)
        whole = large_array<float>(static_cast<std::size_t>(n));
    const BufferRing<float> ring(whole ? 0 : window, wander_chunk);
    s.wander.carry.assign(static_cast<std::size_t>(ceil_div(n, wander_segment)), 0.0f);
    std::vector<float> run_sums(static_cast<std::size_t>(ceil_div(n, wander_sum_run)));
    std::vector<std::int64_t> glitch_counts;
    std::shared_ptr<std::uint64_t[]> bits;  // written whole by the selection
    if (s.plan.glitches()) {
        glitch_counts.resize(static_cast<std::size_t>(ceil_div(n, glitch_count_run)));
        bits = large_array<std::uint64_t>(static_cast<std::size_t>(ceil_div(n, 64)));
    }
    RunningSumStats stats;

    const auto chunk_span = [&](std::int64_t c) {
        const std::int64_t length = std::min(wander_chunk, n - c * wander_chunk);
        if (whole)
            return std::span<float>(whole.get() + c * wander_chunk,
                                    static_cast<std::size_t>(length));
        return ring.slot(c, length);
    };
    const auto produce = [&](std::int64_t c) {
        const std::int64_t first = c * wander_chunk;
        const std::span<float> part = chunk_span(c);
        wander_normals(s.seed, first, part);
        if (!glitch_counts.empty()) {
            const auto runs = static_cast<std::size_t>(
                ceil_div(static_cast<std::int64_t>(part.size()), glitch_count_run));
            const auto words =
                static_cast<std::size_t>(ceil_div(static_cast<std::int64_t>(part.size()), 64));
            select_glitches(
                s.seed, s.plan.glitch_chance, first, static_cast<std::int64_t>(part.size()),
                std::span(bits.get() + first / 64, words),
                std::span(glitch_counts)
                    .subspan(static_cast<std::size_t>(first / glitch_count_run), runs));
        }
    };
    const auto consume = [&](std::int64_t c) {
        const std::int64_t first = c * wander_chunk;
        const std::span<float> part = chunk_span(c);
        const auto runs = static_cast<std::size_t>(
            ceil_div(static_cast<std::int64_t>(part.size()), wander_sum_run));
        if (c > 0) s.wander.carry[static_cast<std::size_t>(first / wander_segment)] = stats.carry;
        running_sum_in_place(
            part, stats, c == 0,
            std::span(run_sums).subspan(static_cast<std::size_t>(c * wander_chunk / wander_sum_run),
                                        runs));
        for (std::size_t i = wander_segment; i < part.size(); i += wander_segment)
            s.wander.carry[static_cast<std::size_t>((first + static_cast<std::int64_t>(i)) /
                                                    wander_segment)] = part[i - 1];
        progress(static_cast<double>(c + 1) / static_cast<double>(chunks));
    };
    if (!ordered_pipeline(threads, chunks, window, produce, consume, control.cancel))
        throw RenderCancelled();

    s.wander.whole = std::move(whole);
    s.wander.mean = wander_mean(run_sums, n);
    s.wander.divisor = wander_divisor(stats.min, stats.max, s.wander.mean);
    s.wander.amount = static_cast<float>(s.plan.random_drift_amount);

    s.glitch_bits = std::move(bits);
    s.glitches_before_run.assign(glitch_counts.size(), 0);
    std::int64_t before = 0;
    for (std::size_t r = 0; r < glitch_counts.size(); ++r) {
        s.glitches_before_run[r] = before;
        before += glitch_counts[r];
    }
}

// The largest magnitude of the samples of block b.
double block_peak(const DroneSignal& s, std::int64_t block, std::int64_t b, std::span<double> out) {
    make_block(s, b * block, out);
    double peak = 0.0;
    for (double x : out) peak = fold_peak(peak, x);
    return peak;
}

// The largest magnitude of the signal; not a number when any sample is one, as the limit would
// then find no peak to scale to. Where the settings bound each block's samples, the block with the
// highest bound is made first, and after it only the blocks whose bound lies above the peak found:
// a small part of the signal. Otherwise every block is made.
double find_peak(const DroneSignal& s, unsigned threads, std::int64_t block,
                 const RenderControl& control, const Progress& progress) {
    const std::int64_t n = s.plan.total_samples;
    const std::int64_t blocks = ceil_div(n, block);
    // In samples: a stereo block holds both sides.
    const auto length = [&](std::int64_t b) { return std::min(block, n - b * block) * s.channels; };
    std::vector<std::int64_t> order(static_cast<std::size_t>(blocks));
    std::iota(order.begin(), order.end(), std::int64_t{0});
    std::int64_t count = blocks;
    double peak = 0.0;
    const std::vector<double> bounds = block_magnitude_bounds(s, block);
    if (!bounds.empty()) {
        const auto bound = [&](std::int64_t b) { return bounds[static_cast<std::size_t>(b)]; };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::int64_t a, std::int64_t b) { return bound(a) > bound(b); });
        std::vector<double> first(static_cast<std::size_t>(length(order[0])));
        peak = block_peak(s, block, order[0], first);
        count = 1;
        while (count < blocks && bound(order[static_cast<std::size_t>(count)]) > peak) ++count;
        order.erase(order.begin());
        --count;
    }
    const std::int64_t window = std::min(std::max<std::int64_t>(count, 1), ring_blocks(threads));
    const BufferRing<double> ring(window, block * s.channels);
    std::vector<double> peaks(static_cast<std::size_t>(count), 0.0);
    const auto produce = [&](std::int64_t i) {
        const std::int64_t b = order[static_cast<std::size_t>(i)];
        peaks[static_cast<std::size_t>(i)] = block_peak(s, block, b, ring.slot(i, length(b)));
    };
    const auto consume = [&](std::int64_t i) {
        progress(static_cast<double>(i + 1) / static_cast<double>(count));
    };
    if (!ordered_pipeline(threads, count, window, produce, consume, control.cancel))
        throw RenderCancelled();
    for (double p : peaks) peak = fold_peak(peak, p);
    return peak;
}

}  // namespace

void limited_block(const DroneSignal& s, double limit, std::int64_t first, std::span<double> out) {
    make_block(s, first, out);
    if (limit != 1.0)
        for (double& x : out) x *= limit;
}

namespace {

RenderPlan continued_plan(RenderPlan plan, std::int64_t extra);

// The loop's two signals at take sample `first` on, before the damage stages: the take's own
// (the head) and the drone's continuation past its end (the tail).
struct LoopSignals {
    const DroneSignal& take;
    const DroneSignal& continuation;
    void head(std::int64_t first, std::span<double> out) const {
        make_undamaged_block(take, first, out);
    }
    void tail(std::int64_t first, std::span<double> out) const {
        make_undamaged_block(continuation, take.plan.total_samples + first, out);
    }
};

// The dropouts' envelope over the loop's head at take sample n: from the end's (a dropout the
// take's end cut short, which ends in silence, rises again along a raised cosine over its own
// fade; elsewhere 1) to the head's own, linearly over the loop. Exactly 1 where no dropout acts,
// so that the head stays on the crush grid there.
double loop_dropout_envelope(const DroneSignal& s, std::int64_t loop, std::int64_t n) {
    const std::int64_t take = s.plan.total_samples;
    double at_end = 1.0, own = 1.0;
    for (const Dropout& d : s.dropouts) {
        if (d.end == take && n < d.fade)
            at_end *= raised_cosine(static_cast<double>(n) / static_cast<double>(d.fade));
        if (n >= d.start && n < d.end) own *= static_cast<double>(d.envelope(n - d.start));
    }
    if (at_end == 1.0 && own == 1.0) return 1.0;
    const double x = static_cast<double>(n) / static_cast<double>(loop);
    return (1.0 - x) * at_end + x * own;
}

// Take samples [first, first + out.size()): the limited drone, shaped by the ends when there are
// any. Within the loop the head is crossfaded from the tail before the damage stages, which then
// act on the mix as on the rest of the take (the saturation's curve, the bit crush's grid), and
// the dropouts' envelope runs from the end's into the head's own, so that the head goes on from
// where the end stopped. `tail` is room for the tail's samples.
void take_block(const DroneSignal& s, const DroneSignal* continuation, double limit,
                const EndShaping& shaping, std::int64_t first, std::span<double> out,
                std::span<double> tail) {
    const auto channels = static_cast<std::size_t>(s.channels);
    const auto looped = static_cast<std::size_t>(
        loop_part(shaping.ends, first, static_cast<std::int64_t>(out.size() / channels)));
    limited_block(s, limit, first + static_cast<std::int64_t>(looped),
                  out.subspan(looped * channels));
    if (looped > 0) {
        const LoopSignals loop{s, *continuation};
        const std::span<double> head = out.first(looped * channels);
        loop.head(first, head);
        loop.tail(first, tail.first(looped * channels));
        mix_loop(shaping, first, head, tail);
        damage_block(s, first, head, false);
        for (std::size_t i = 0; i < looped; ++i) {
            const double envelope = loop_dropout_envelope(s, shaping.ends.loop,
                                                          first + static_cast<std::int64_t>(i));
            if (envelope != 1.0)
                for (std::size_t c = 0; c < channels; ++c) head[i * channels + c] *= envelope;
        }
        if (limit != 1.0)
            for (double& x : head) x *= limit;
    }
    if (!shaping.none()) finish_ends(shaping, first, out);
}

}  // namespace

DroneSignal continued_signal(const DroneSignal& s, std::int64_t extra) {
    const std::int64_t n = s.plan.total_samples;
    const std::int64_t total = n + extra;
    DroneSignal c;
    c.plan = continued_plan(s.plan, extra);
    c.seed = s.seed;
    c.dropouts = s.dropouts;
    c.channels = s.channels;
    c.layer_gains = s.layer_gains;
    c.wander = s.wander;
    c.wander.whole.reset();  // its blocks make the sums again from the carries
    // The running sum from the take's last segment on, past the end, for the carries after it.
    const std::int64_t from = (n - 1) / wander_segment * wander_segment;
    std::unique_ptr<float[]> storage;
    const float* sums = wander_sums(s.seed, c.wander, from, static_cast<std::size_t>(total - from),
                                    storage);
    c.wander.carry.resize(static_cast<std::size_t>(ceil_div(total, wander_segment)));
    for (std::int64_t j = from / wander_segment + 1; j * wander_segment < total; ++j)
        c.wander.carry[static_cast<std::size_t>(j)] = sums[j * wander_segment - 1 - from];
    if (s.plan.glitches()) {
        // The take's selection, and from the start of its last run on the same draws again, on
        // past its end.
        const auto words = static_cast<std::size_t>(ceil_div(total, 64));
        std::shared_ptr<std::uint64_t[]> bits = large_array<std::uint64_t>(words);
        const std::int64_t run = (n - 1) / glitch_count_run;
        const std::int64_t r0 = run * glitch_count_run;
        std::copy(s.glitch_bits.get(), s.glitch_bits.get() + r0 / 64, bits.get());
        std::vector<std::int64_t> counts(
            static_cast<std::size_t>(ceil_div(total, glitch_count_run) - run));
        select_glitches(s.seed, s.plan.glitch_chance, r0, total - r0,
                        std::span(bits.get() + r0 / 64, words - static_cast<std::size_t>(r0 / 64)),
                        counts);
        c.glitches_before_run.assign(s.glitches_before_run.begin(),
                                     s.glitches_before_run.begin() + run);
        std::int64_t before = s.glitches_before_run[static_cast<std::size_t>(run)];
        for (const std::int64_t count : counts) {
            c.glitches_before_run.push_back(before);
            before += count;
        }
        c.glitch_bits = std::move(bits);
    }
    return c;
}

namespace {

// The loop's crossfade made ready: the correlation of its two signals before the damage stages,
// cell by cell (each cell summed whole by one task, so the sums do not depend on the blocks or
// threads), then the head's peak. The weights make up for the correlation within a bound
// (end_shaping.h); the crossfade can still reach past the limit's threshold where the rest of
// the take does not. Then the whole take is scaled down by the factor that brings it there, so
// that the level holds across the joint, and the take's report says so.
EndShaping loop_shaping(const DroneSignal& s, const DroneSignal& continuation, double limit,
                        const EndSamples& ends, unsigned threads, const RenderControl& control,
                        const Progress& progress) {
    EndShaping shaping{EndSamples{ends.take, 0, 0, ends.loop}, loop_cell_samples(s.plan.sr), {},
                       1.0, s.channels};
    const std::int64_t cell = shaping.cell_samples;
    const std::int64_t cells = ceil_div(ends.loop, cell);
    const std::int64_t block = cell * std::max<std::int64_t>(1, default_block_samples / cell);
    const std::int64_t blocks = ceil_div(ends.loop, block);
    const std::int64_t window = std::min(blocks, ring_blocks(threads));
    // Blocks and cells count frames; a stereo frame's two samples both go into its cell's sums,
    // so one pair of weights crossfades both sides and the image stays where it is.
    const std::int64_t channels = s.channels;
    const BufferRing<double> heads(window, block * channels), tails(window, block * channels);
    const auto length = [&](std::int64_t b) { return std::min(block, ends.loop - b * block); };
    const Progress half{progress.control, progress.from, progress.share / 2};
    const Progress second{progress.control, progress.from + progress.share / 2, progress.share / 2};
    const LoopSignals loop{s, continuation};

    std::vector<CellSums> sums(static_cast<std::size_t>(cells));
    const auto measure = [&](std::int64_t b) {
        const std::span<double> head = heads.slot(b, length(b) * channels);
        const std::span<double> tail = tails.slot(b, length(b) * channels);
        loop.head(b * block, head);
        loop.tail(b * block, tail);
        for (std::int64_t at = 0; at < length(b); at += cell) {
            const auto n = static_cast<std::size_t>(std::min(cell, length(b) - at) * channels);
            sums[static_cast<std::size_t>((b * block + at) / cell)] =
                cell_sums(tail.subspan(static_cast<std::size_t>(at * channels), n),
                          head.subspan(static_cast<std::size_t>(at * channels), n), s.channels);
        }
    };
    const auto measured = [&](std::int64_t b) {
        half(static_cast<double>(b + 1) / static_cast<double>(blocks));
    };
    if (!ordered_pipeline(threads, blocks, window, measure, measured, control.cancel))
        throw RenderCancelled();
    shaping.correlations = loop_correlations(sums);

    std::vector<double> peaks(static_cast<std::size_t>(blocks), 0.0);
    const auto produce = [&](std::int64_t b) {
        const std::span<double> out = heads.slot(b, length(b) * channels);
        take_block(s, &continuation, limit, shaping, b * block, out,
                   tails.slot(b, length(b) * channels));
        double peak = 0.0;
        for (double x : out) peak = fold_peak(peak, x);
        peaks[static_cast<std::size_t>(b)] = peak;
    };
    const auto consume = [&](std::int64_t b) {
        second(static_cast<double>(b + 1) / static_cast<double>(blocks));
    };
    if (!ordered_pipeline(threads, blocks, window, produce, consume, control.cancel))
        throw RenderCancelled();
    double peak = 0.0;
    for (double p : peaks) peak = fold_peak(peak, p);
    shaping.scale = peak_limit_scale(peak);
    return shaping;
}

// The plan of a drone that goes on for `extra` samples past the take's end at the same pace (the
// same time step and drift slope), so that a loop can cross-fade the take's beginning with what
// would follow its end.
RenderPlan continued_plan(RenderPlan plan, std::int64_t extra) {
    const std::int64_t n = plan.total_samples;
    const std::int64_t total = n + extra;
    plan.duration_seconds = (plan.duration_seconds / static_cast<double>(n)) * static_cast<double>(total);
    if (n > 1)
        plan.drift_amount_hz = (plan.drift_amount_hz / static_cast<double>(n - 1)) *
                               static_cast<double>(total - 1);
    plan.total_samples = total;
    return plan;
}

// The passes that must see the whole signal before a sample is final: the wander, and the peak when
// the settings leave it open.
void prepare_into(PreparedParts& d, unsigned threads, std::int64_t block,
                  const RenderControl& control, double share, bool keep_whole_sum) {
    DroneSignal& s = d.signal;
    const bool two_passes = !(magnitude_bound(s.plan, s.layer_gains) <= peak_ceiling);
    const double wander_share = two_passes ? share / 3 : share;
    make_wander(s, threads, control, Progress{control, 0.0, wander_share}, keep_whole_sum);
    s.dropouts = plan_dropouts(s.plan.total_samples, s.plan.sr, s.plan.dropouts, s.seed);
    d.limit_scale = 1.0;
    if (two_passes) {
        const double peak = find_peak(s, threads, block, control,
                                      Progress{control, wander_share, share - wander_share});
        d.limit_scale = peak_limit_scale(peak);
    }
}

}  // namespace

PreparedDrone prepare_planned(RenderPlan plan, std::uint64_t seed, double stereo_width,
                              const RenderControl& control, double share, bool keep_whole_sum) {
    auto d = std::make_shared<PreparedParts>();
    d->signal.plan = std::move(plan);
    d->signal.seed = seed;
    d->signal.channels = stereo_channels(stereo_width);
    d->signal.layer_gains = layer_gains(d->signal.seed, d->signal.plan.layer_count(), stereo_width);
    try {
        prepare_into(*d, work_threads(control), work_block_samples(control, d->signal.plan.total_samples),
                     control, share, keep_whole_sum);
    } catch (const std::bad_alloc&) {
        throw Error(not_enough_memory_text(
            "to render " + std::to_string(d->signal.plan.total_samples) + " samples"));
    }
    return PreparedDrone(std::move(d));
}

// What a PreparedTake holds.
struct PreparedTakeParts {
    PreparedDrone drone;
    std::optional<DroneSignal> continuation;  // with a loop: the drone past the take's end
    EndShaping shaping;
    TakeEnds ends;
    double preparation_share = 0;
    double stereo_width = 0;
    // A piece: its takes, made as they are wanted; the drone above is its first take's.
    std::shared_ptr<const PieceParts> piece{};
    SampleFormat format = SampleFormat::float32;
};

PreparedTake::PreparedTake(std::shared_ptr<const PreparedTakeParts> parts)
    : parts_(std::move(parts)) {}

const PreparedDrone& PreparedTake::drone() const { return parts_->drone; }
std::int64_t PreparedTake::total_samples() const { return parts_->shaping.ends.take; }
std::int64_t PreparedTake::sample_rate() const { return parts_->drone.plan().sr; }
SampleFormat PreparedTake::format() const { return parts_->format; }
std::uint64_t PreparedTake::seed() const { return parts_->drone.seed(); }
const TakeEnds& PreparedTake::ends() const { return parts_->ends; }
int PreparedTake::channels() const { return stereo_channels(parts_->stereo_width); }
double PreparedTake::stereo_width() const { return parts_->stereo_width; }
double PreparedTake::preparation_share() const { return parts_->preparation_share; }
double PreparedTake::loop_scale() const { return parts_->shaping.scale; }
RecordedPiece PreparedTake::recorded_piece() const {
    return parts_->piece ? quorvane::recorded_piece(parts_->piece->plan()) : RecordedPiece{};
}

std::vector<std::int64_t> PreparedTake::take_starts() const {
    if (!parts_->piece) return {0};
    return quorvane::take_starts(parts_->piece->plan());
}

PreparedDrone prepare_drone(const Take& take, const RenderControl& control) {
    RenderPlan plan = plan_render(take.params);
    check_stereo_take(plan, take.stereo_width);
    return prepare_planned(std::move(plan), chosen_seed(take), take.stereo_width, control, 1.0);
}

PreparedTake prepare_take(const Take& take, const RenderControl& control) {
    return prepare_take(plan_take(take), control);
}

namespace {

// A piece: its first take prepared now, with control's progress and cancel flag, the rest as the
// flow reaches them; the piece's fades shape it as a whole, and its loop is the join into its
// first take from its last.
PreparedTake prepare_piece(const TakePlan& plan, const RenderControl& control) {
    const unsigned threads = work_threads(control);
    auto piece = std::make_shared<PieceParts>(plan, threads);
    RenderControl first = control;
    first.threads = threads;
    const double share = 0.2 / static_cast<double>(piece->places().size());
    EndSamples ends = plan.end_samples;
    ends.loop = 0;
    try {
        PreparedDrone drone = piece->take(0, 0, &first, share)->drone;
        return PreparedTake(std::make_shared<PreparedTakeParts>(PreparedTakeParts{
            std::move(drone), std::nullopt, EndShaping{ends, 1, {}, 1.0, plan.channels}, plan.ends,
            share, plan.stereo_width, piece, plan.format}));
    } catch (const std::bad_alloc&) {
        throw Error(not_enough_memory_text("to render a take of " +
                                           std::to_string(plan.render.total_samples) + " samples"));
    }
}

}  // namespace

PreparedTake prepare_take(const TakePlan& plan, const RenderControl& control) {
    if (plan.is_piece()) return prepare_piece(plan, control);
    const EndSamples& ends = plan.end_samples;
    const bool two_passes = !(magnitude_bound(plan.render) <= peak_ceiling);
    const double prepare_share = two_passes ? 0.6 : 0.2;
    const double loop_share =
        ends.loop > 0 ? (1.0 - prepare_share) * 0.5 * static_cast<double>(ends.loop) /
                            static_cast<double>(ends.take)
                      : 0.0;
    auto parts = std::make_shared<PreparedTakeParts>(PreparedTakeParts{
        prepare_planned(plan.render, plan.seed, plan.stereo_width, control, prepare_share),
        std::nullopt, EndShaping{ends, 1, {}, 1.0, plan.channels}, plan.ends,
        prepare_share + loop_share, plan.stereo_width, nullptr, plan.format});
    if (ends.loop > 0) {
        const DroneSignal& s = parts->drone.parts().signal;
        try {
            parts->continuation = continued_signal(s, ends.loop);
            parts->shaping = loop_shaping(s, *parts->continuation, parts->drone.parts().limit_scale,
                                          ends, work_threads(control), control,
                                          Progress{control, prepare_share, loop_share});
        } catch (const std::bad_alloc&) {
            throw Error(not_enough_memory_text(
                "to render " + std::to_string(s.plan.total_samples) + " samples"));
        }
        parts->shaping.ends = ends;
    }
    return PreparedTake(std::move(parts));
}

PreparedDrone piece_take_drone(const PreparedTake& take, std::size_t i) {
    if (!take.parts().piece) return take.drone();
    return take.parts().piece->drone_of(i);
}

std::optional<std::size_t> prepare_where_playing(const PreparedTake& next,
                                                 const PreparedTake& now) {
    if (!next.parts().piece || !now.parts().piece) return std::nullopt;
    const std::size_t i = now.parts().piece->wanted();
    if (i >= next.parts().piece->places().size()) return std::nullopt;
    static_cast<void>(next.parts().piece->take(i));
    return i;
}

void take_samples(const PreparedTake& take, std::int64_t first, std::span<double> out,
                  std::span<double> tail) {
    const PreparedTakeParts& t = take.parts();
    if (t.piece) {
        piece_samples(*t.piece, first, out);
        if (!t.shaping.none()) finish_ends(t.shaping, first, out);
        return;
    }
    const PreparedParts& d = take.drone().parts();
    std::vector<double> room;
    const std::int64_t channels = take.channels();
    const std::int64_t looped =
        loop_part(t.shaping.ends, first, static_cast<std::int64_t>(out.size()) / channels) *
        channels;
    if (static_cast<std::int64_t>(tail.size()) < looped) {
        room.resize(static_cast<std::size_t>(looped));
        tail = room;
    }
    take_block(d.signal, t.continuation ? &*t.continuation : nullptr, d.limit_scale, t.shaping,
               first, out, tail);
}

}  // namespace quorvane
