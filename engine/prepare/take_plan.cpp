/*
 * Turns a take into a checked plan with its lengths, seed, ends and channels settled, and derives
 * from that plan where a piece's takes lie and how each is seeded. plan_take plans the first part,
 * lets plan_piece add the later ones and their total, and draws the seed last. The other functions
 * only read the finished plan, and an empty parts list is what marks a take alone throughout.
 */
#include "take_plan.h"

#include "base/error.h"
#include "base/number_text.h"
#include "render/render_draws.h"
#include "take_value/entropy_seed.h"
#include "take_value/take_stereo.h"

#include <cmath>
#include <string>

namespace quorvane {
namespace {

// How fine a sample format is: a piece is written in the finest of its parts'.
int fineness(SampleFormat format) {
    switch (format) {
        case SampleFormat::pcm16:
            return 0;
        case SampleFormat::pcm24:
            return 1;
        case SampleFormat::float32:
            return 2;
    }
    // A value outside the enumeration ranks with the finest.
    return 2;
}

std::string seconds_text(std::int64_t samples, std::int64_t sr) {
    return shortest_number_text(static_cast<double>(samples) / static_cast<double>(sr)) + " s";
}

// Expects plan.render and plan.format to hold the first part's values already: the first supplies
// the rate of every part, the second is the starting point for the finest format.
void plan_piece(TakePlan& plan, const Take& take) {
    check_take_piece(take.piece);
    const std::int64_t sr = plan.render.sr;
    plan.piece = take.piece;
    plan.parts.push_back(PlannedPart{plan.render, take.piece.chain, sr});
    for (const PiecePart& part : take.piece.then) {
        RenderPlan render = plan_render(at_sample_rate(part.params, sr));
        check_stereo_take(render, take.stereo_width);
        // The patch is planned a second time, unchanged, only to learn its own rate; the lengths
        // come from the plan at the piece's rate.
        const std::int64_t own_rate = plan_render(part.params).sr;
        plan.parts.push_back(PlannedPart{std::move(render), part.count, own_rate});
    }
    plan.join_samples =
        std::max<std::int64_t>(1, std::llround(take.piece.join_seconds * static_cast<double>(sr)));
    plan.total_samples = 0;
    double seconds = 0;
    for (std::size_t p = 0; p < plan.parts.size(); ++p) {
        const PlannedPart& part = plan.parts[p];
        if (fineness(part.render.format) > fineness(plan.format)) plan.format = part.render.format;
        const std::int64_t n = part.render.total_samples;
        // The very first take follows nothing and needs no room for a join, but with a count above
        // 1 the first part's repeats do.
        if ((p > 0 || part.count > 1) && n < plan.join_samples)
            throw Error("the " + std::string(join_word) + " (" +
                        seconds_text(plan.join_samples, sr) + ") is longer than a take of part " +
                        std::to_string(p + 1) + " of the piece (" + seconds_text(n, sr) +
                        "): each join lies in the head of the take that follows it");
        seconds += static_cast<double>(part.count) * static_cast<double>(n) / static_cast<double>(sr);
        // Joins take nothing off the total, as each lies inside the following take: three takes of
        // 480000 frames make 1440000.
        plan.total_samples += part.count * n;
    }
    // Written as a negation so that a NaN is refused too.
    if (!(seconds <= max_piece_hours * 3600))
        throw Error("the piece would last " + duration_text(plan.total_samples, sr) +
                    ", and a piece lasts at most " + shortest_number_text(max_piece_hours) +
                    " hours");
}

}  // namespace

// A given seed of 0 is used as it stands: what is tested is whether there is a seed, not its
// value.
std::uint64_t chosen_seed(const Take& take) { return take.seed ? *take.seed : entropy_seed(); }

TakePlan plan_take(const Take& take) {
    TakePlan plan;
    plan.render = plan_render(take.params);
    plan.total_samples = plan.render.total_samples;
    plan.format = plan.render.format;
    if (take.piece.single()) {
        check_take_ends(take.ends, plan.total_samples, plan.render.sr);
        check_stereo_take(plan.render, take.stereo_width);
    } else {
        check_stereo_take(plan.render, take.stereo_width);
        // Must come before the ends are checked, since only here does total_samples grow from the
        // first take to the whole piece.
        plan_piece(plan, take);
        check_take_ends(take.ends, plan.total_samples, plan.render.sr);
    }
    // The loop is checked again by itself, with both fades at 0, because those belong to the whole
    // piece and need not fit in its first take.
    if (plan.is_piece() && take.ends.loop_seconds > 0)
        check_take_ends(TakeEnds{0, 0, take.ends.loop_seconds}, plan.render.total_samples,
                        plan.render.sr);
    // Drawn after the checks, so a take they refuse uses no entropy.
    plan.seed = chosen_seed(take);
    plan.ends = take.ends;
    plan.end_samples = end_samples(take.ends, plan.total_samples, plan.render.sr);
    plan.stereo_width = take.stereo_width;
    plan.channels = stereo_channels(take.stereo_width);
    return plan;
}

// Depends on the seed and index alone, so a take can be prepared without the ones before it.
std::uint64_t piece_take_seed(std::uint64_t seed, std::int64_t index) {
    if (index == 0) return seed;
    const DrawWords w = draw_words(seed, DrawStream::piece_takes, static_cast<std::uint64_t>(index));
    return (std::uint64_t{w[1]} << 32) | w[0];
}

// Takes lie end to end: parts of 2 takes of 100 frames and 1 of 300 begin at 0, 100 and 200.
std::vector<PieceTakePlace> piece_takes(const TakePlan& plan) {
    std::vector<PieceTakePlace> takes;
    if (!plan.is_piece()) {
        takes.push_back(PieceTakePlace{0, 0, plan.render.total_samples});
        return takes;
    }
    std::int64_t first = 0;
    for (std::size_t p = 0; p < plan.parts.size(); ++p)
        for (std::int64_t k = 0; k < plan.parts[p].count; ++k) {
            const std::int64_t n = plan.parts[p].render.total_samples;
            takes.push_back(PieceTakePlace{p, first, n});
            first += n;
        }
    return takes;
}

RecordedPiece recorded_piece(const TakePlan& plan) {
    RecordedPiece piece;
    if (!plan.is_piece()) return piece;
    piece.chain = plan.piece.chain;
    piece.join_seconds = plan.piece.join_seconds;
    // Starts at 1 because chain already records the first part's count.
    for (std::size_t p = 1; p < plan.parts.size(); ++p)
        piece.then.push_back(RecordedPart{{}, plan.parts[p].count});
    return piece;
}

std::vector<std::int64_t> take_starts(const TakePlan& plan) {
    std::vector<std::int64_t> starts;
    for (const PieceTakePlace& place : piece_takes(plan)) starts.push_back(place.first);
    return starts;
}

ParamSet at_sample_rate(ParamSet params, std::int64_t sr) {
    params.set(PatchKey::sample_rate_switch, Value(std::to_string(sr)));
    return params;
}

}  // namespace quorvane
