#include "prepared_piece.h"

#include "prepared_parts.h"
#include "take_signals.h"
#include "pipeline/ordered_pipeline.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

// A piece is its takes one after another, each the take of its own seed, sample for sample,
// except in its head, where the take before it is carried on past its end and crossfaded into it
// before the damage stages, exactly as a loop crossfades a take's end into its beginning: the
// weights make up for the two signals' correlation, the damage stages act on the mix, and the
// dropouts' envelope runs from the earlier take's end into the head's own. Between two patches
// the damage passes from the earlier's stages to the later's over the join, and the peak limits'
// factors likewise, so both ends of a join meet their neighbours.

namespace quorvane {
namespace {

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// How far into its join frame n lies, 0 at its first frame; the share of the take that follows.
double join_fraction(std::int64_t n, std::int64_t join) {
    return static_cast<double>(n) / static_cast<double>(join);
}

// The join's own lowering where its crossfade would pass the threshold: full over the middle,
// easing in and out with a raised cosine over the first and last tenth, so that the join still
// meets both neighbours exactly.
double dip_gain(double dip, std::int64_t n, std::int64_t join) {
    if (dip == 1.0) return 1.0;
    const double x = join_fraction(n, join);
    const double edge = 0.1;
    const double w = x < edge ? raised_cosine(x / edge)
                     : x > 1.0 - edge ? raised_cosine((1.0 - x) / edge)
                                      : 1.0;
    return 1.0 - (1.0 - dip) * w;
}

// The dropouts' envelope over a join at frame n of the take that follows: from the earlier
// take's end (a dropout its end cut short rises again over its own fade) to this take's own,
// linearly over the join; exactly 1 where no dropout acts.
double join_dropout_envelope(const PieceJoin& join, const DroneSignal& s, std::int64_t n) {
    double at_end = 1.0, own = 1.0;
    for (const Dropout& d : join.cut_dropouts)
        if (n < d.fade) at_end *= raised_cosine(static_cast<double>(n) / static_cast<double>(d.fade));
    for (const Dropout& d : s.dropouts)
        if (n >= d.start && n < d.end) own *= static_cast<double>(d.envelope(n - d.start));
    if (at_end == 1.0 && own == 1.0) return 1.0;
    const double x = join_fraction(n, join.shaping.ends.loop);
    return (1.0 - x) * at_end + x * own;
}

// Frames [first, first + out.size() / channels) of a take's head, all within its join.
void join_block(const PieceTake& take, const PieceJoin& join, std::int64_t first,
                std::span<double> out) {
    const PreparedParts& d = take.drone.parts();
    const DroneSignal& s = d.signal;
    const auto channels = static_cast<std::size_t>(s.channels);
    const std::int64_t length = join.shaping.ends.loop;
    make_undamaged_block(s, first, out);
    mix_loop(join.shaping, first, out,
             std::span<const double>(join.tail).subspan(static_cast<std::size_t>(first) * channels));
    std::vector<double> earlier;
    if (join.earlier_damage) {
        earlier.assign(out.begin(), out.end());
        damage_block(*join.earlier_damage, first, earlier, false);
    }
    damage_block(s, first, out, false);
    for (std::size_t f = 0; f < out.size() / channels; ++f) {
        const std::int64_t n = first + static_cast<std::int64_t>(f);
        const double x = join_fraction(n, length);
        const double envelope = join_dropout_envelope(join, s, n) * dip_gain(join.dip, n, length);
        for (std::size_t c = 0; c < channels; ++c) {
            double& y = out[f * channels + c];
            if (join.earlier_damage)
                y = (1.0 - x) * join.earlier_limit * earlier[f * channels + c] + x * d.limit_scale * y;
            else
                y *= (1.0 - x) * join.earlier_limit + x * d.limit_scale;
            y *= envelope;
        }
    }
}

double fold_peak(double peak, double x) {
    return std::isnan(x) || std::isnan(peak) ? NAN : std::max(peak, std::fabs(x));
}

// Runs work(b, first, frames) for the blocks of `length` frames on `threads` threads; the work of
// each block is its own, so the result does not depend on how they are shared out.
void for_blocks(unsigned threads, std::int64_t length, std::int64_t block,
                const std::function<void(std::int64_t, std::int64_t, std::int64_t)>& work) {
    const std::int64_t blocks = ceil_div(length, block);
    ordered_pipeline(
        threads, blocks, blocks,
        [&](std::int64_t b) { work(b, b * block, std::min(block, length - b * block)); },
        [](std::int64_t) {}, nullptr);
}

// The join's peak as it stands.
double join_peak(const PieceTake& take, const PieceJoin& join, unsigned threads) {
    const auto channels = static_cast<std::int64_t>(take.drone.parts().signal.channels);
    const std::int64_t length = join.shaping.ends.loop;
    std::vector<double> peaks(static_cast<std::size_t>(ceil_div(length, default_block_samples)), 0.0);
    for_blocks(threads, length, default_block_samples,
               [&](std::int64_t b, std::int64_t first, std::int64_t frames) {
                   std::vector<double> out(static_cast<std::size_t>(frames * channels));
                   join_block(take, join, first, out);
                   double peak = 0.0;
                   for (double x : out) peak = fold_peak(peak, x);
                   peaks[static_cast<std::size_t>(b)] = peak;
               });
    double peak = 0.0;
    for (double p : peaks) peak = fold_peak(peak, p);
    return peak;
}

// The join into a prepared take from the earlier one's drone, `length` frames long, made on
// `threads` threads.
PieceJoin make_join(const PieceTake& take, const PreparedDrone& earlier, bool other_patch,
                    std::int64_t length, unsigned threads) {
    const DroneSignal& s = take.drone.parts().signal;
    const DroneSignal& e = earlier.parts().signal;
    const int channels = s.channels;
    PieceJoin join;
    const std::int64_t earlier_samples = e.plan.total_samples;
    join.shaping = EndShaping{EndSamples{s.plan.total_samples, 0, 0, length},
                              loop_cell_samples(s.plan.sr), {}, 1.0, channels};
    const std::int64_t cell = join.shaping.cell_samples;
    // Blocks of whole cells, so that each cell's sums come from one block.
    const std::int64_t block = cell * std::max<std::int64_t>(1, default_block_samples / cell);
    std::vector<CellSums> sums(static_cast<std::size_t>(ceil_div(length, cell)));
    join.tail.resize(static_cast<std::size_t>(length * channels));
    {
        const DroneSignal continuation = continued_signal(e, length);
        for_blocks(threads, length, block, [&](std::int64_t, std::int64_t first, std::int64_t frames) {
            const auto from = static_cast<std::size_t>(first * channels);
            const auto n = static_cast<std::size_t>(frames * channels);
            const std::span<double> tail = std::span(join.tail).subspan(from, n);
            make_undamaged_block(continuation, earlier_samples + first, tail);
            std::vector<double> head(n);
            make_undamaged_block(s, first, head);
            for (std::int64_t at = 0; at < frames; at += cell) {
                const auto k = static_cast<std::size_t>(std::min(cell, frames - at) * channels);
                const auto i = static_cast<std::size_t>(at * channels);
                sums[static_cast<std::size_t>((first + at) / cell)] =
                    cell_sums(tail.subspan(i, k), std::span<const double>(head).subspan(i, k),
                              channels);
            }
        });
    }
    join.shaping.correlations = loop_correlations(sums);
    for (const Dropout& d : e.dropouts)
        if (d.end == earlier_samples) join.cut_dropouts.push_back(d);
    join.earlier_limit = earlier.parts().limit_scale;
    if (other_patch) {
        DroneSignal damage;
        damage.plan = e.plan;
        damage.channels = e.channels;
        join.earlier_damage = std::move(damage);
    }
    // Lowered until its peak is within the threshold; the eased edges may need a second look.
    for (int tries = 0; tries < 4; ++tries) {
        const double peak = join_peak(take, join, threads);
        if (!(peak > peak_ceiling)) break;
        join.dip *= peak_ceiling / peak;
    }
    return join;
}

}  // namespace

PieceParts::PieceParts(TakePlan plan, unsigned threads)
    : plan_(std::move(plan)), places_(piece_takes(plan_)), threads_(threads) {}

std::size_t PieceParts::take_at(std::int64_t n) const {
    const auto after = std::upper_bound(
        places_.begin(), places_.end(), n,
        [](std::int64_t frame, const PieceTakePlace& place) { return frame < place.first; });
    return static_cast<std::size_t>(after - places_.begin()) - 1;
}

std::shared_ptr<const PieceTake> PieceParts::take(std::size_t i, std::int64_t local,
                                                  const RenderControl* control,
                                                  double share) const {
    bool ahead = false;
    {
        std::lock_guard lock(mutex_);
        if (i != wanted_ || made_.empty()) {
            wanted_ = i;
            // The flow moves on in order: only the takes beside this one may still be wanted
            // (blocks of the one before are still in flight as this one begins).
            std::erase_if(made_, [i](const auto& entry) {
                return entry.first + 1 < i || entry.first > i + 1;
            });
        }
        // Half way through a take the one before it is long done: it goes, and the next one is
        // made ahead, so that no more than two takes are held at once.
        if (local >= places_[i].samples / 2 && ahead_of_ != i + 1) {
            ahead_of_ = i + 1;
            ahead = i + 1 < places_.size();
            std::erase_if(made_, [i](const auto& entry) { return entry.first < i; });
        }
    }
    if (ahead) {
        std::lock_guard lock(ahead_mutex_);
        if (ahead_.joinable()) ahead_.join();
        ahead_ = std::jthread([this, next = i + 1] {
            try {
                static_cast<void>(obtain(next, nullptr, 1.0));
            } catch (...) {
                // The flow meets the same failure when it reaches that take, and reports it.
            }
        });
    }
    return obtain(i, control, share);
}

std::shared_ptr<const PieceTake> PieceParts::obtain(std::size_t i, const RenderControl* control,
                                                    double share) const {
    std::shared_future<std::shared_ptr<const PieceTake>> made;
    std::promise<std::shared_ptr<const PieceTake>> promise;
    bool mine = false;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = made_.find(i); it != made_.end()) {
            made = it->second;
        } else {
            made = promise.get_future().share();
            made_.emplace(i, made);
            mine = true;
        }
    }
    if (mine) {
        try {
            promise.set_value(make(i, control, share));
        } catch (...) {
            promise.set_exception(std::current_exception());
            std::lock_guard lock(mutex_);
            made_.erase(i);
        }
    }
    return made.get();
}

std::size_t PieceParts::wanted() const {
    std::lock_guard lock(mutex_);
    return wanted_;
}

PreparedDrone PieceParts::drone_of(std::size_t i) const {
    {
        // Only a take already made is borrowed: waiting for one being made could wait on this.
        std::lock_guard lock(mutex_);
        if (const auto it = made_.find(i);
            it != made_.end() &&
            it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            return it->second.get()->drone;
    }
    return make_drone(i, nullptr, 1.0);
}

PreparedDrone PieceParts::make_drone(std::size_t i, const RenderControl* control,
                                        double share) const {
    RenderControl own;
    own.threads = threads_;
    return prepare_planned(plan_.parts[places_[i].part].render,
                           piece_take_seed(plan_.seed, static_cast<std::int64_t>(i)),
                           plan_.stereo_width, control ? *control : own, share, false);
}

std::shared_ptr<const PieceTake> PieceParts::make(std::size_t i, const RenderControl* control,
                                                  double share) const {
    const PieceTakePlace& place = places_[i];
    auto take =
        std::make_shared<PieceTake>(PieceTake{make_drone(i, control, share), std::nullopt});
    // The join from the take before, or for the first take the piece's loop from the last.
    const std::int64_t loop = plan_.end_samples.loop;
    if (i > 0 || loop > 0) {
        const std::size_t earlier = i > 0 ? i - 1 : places_.size() - 1;
        take->join = make_join(*take, drone_of(earlier), places_[earlier].part != place.part,
                               i > 0 ? plan_.join_samples : loop, threads_);
    }
    return take;
}

void piece_samples(const PieceParts& piece, std::int64_t first, std::span<double> out) {
    const auto channels = static_cast<std::int64_t>(piece.plan().channels);
    const auto frames = static_cast<std::int64_t>(out.size()) / channels;
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = first + done;
        const std::size_t i = piece.take_at(n);
        const PieceTakePlace& place = piece.places()[i];
        const std::int64_t local = n - place.first;
        const std::int64_t k = std::min(frames - done, place.samples - local);
        const std::shared_ptr<const PieceTake> take = piece.take(i, local);
        const std::span<double> part =
            out.subspan(static_cast<std::size_t>(done * channels), static_cast<std::size_t>(k * channels));
        std::int64_t joined = 0;
        if (take->join) {
            joined = std::clamp<std::int64_t>(take->join->shaping.ends.loop - local, 0, k);
            if (joined > 0)
                join_block(*take, *take->join, local,
                           part.first(static_cast<std::size_t>(joined * channels)));
        }
        const PreparedParts& d = take->drone.parts();
        limited_block(d.signal, d.limit_scale, local + joined,
                      part.subspan(static_cast<std::size_t>(joined * channels)));
        done += k;
    }
}

}  // namespace quorvane
