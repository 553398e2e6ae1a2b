#pragma once

#include "prepared_drone.h"
#include "render_control.h"
#include "take_plan.h"
#include "render/drone_signal.h"
#include "render/end_shaping.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <span>
#include <vector>

namespace quorvane {

// The crossfade into a take of a piece from the take before it (or, for the piece's loop, into
// the first take from the last): the earlier take's drone carried on past its end (the tail,
// before the damage stages) and the measure of its correlation with this take's head, as a loop
// is made.
struct PieceJoin {
    std::vector<double> tail;  // interleaved frames, as long as the join
    EndShaping shaping;        // ends.loop: the join's frames; the cells' correlations
    // The earlier take's dropouts its end cut short, which rise again over their fades.
    std::vector<Dropout> cut_dropouts;
    double earlier_limit = 1.0;
    // The earlier take's damage when its patch is another's (a journey's step): the join then
    // passes from its damage stages to this take's over the crossfade.
    std::optional<DroneSignal> earlier_damage;
    // Where the crossfade would pass the peak limit's threshold, the join alone is lowered
    // towards this gain (1: not at all), easing in and out over its first and last tenth.
    double dip = 1.0;
};

// One take of a piece, made ready.
struct PieceTake {
    PreparedDrone drone;
    std::optional<PieceJoin> join;
};

// A piece made ready to give any stretch of its samples. Its takes are prepared when first wanted,
// the next one ahead on a thread of its own while the flow is in this one, and let go of once the
// flow has passed them, so that a piece of hours holds no more than three takes' state (each
// without the whole running sum a take alone may keep); any number of threads may ask for
// samples at once.
class PieceParts {
public:
    PieceParts(TakePlan plan, unsigned threads);

    const TakePlan& plan() const { return plan_; }
    const std::vector<PieceTakePlace>& places() const { return places_; }
    // The index of the take frame `n` of the piece lies in.
    std::size_t take_at(std::int64_t n) const;
    // Take i, prepared now unless it was already; with `control`'s progress over [0, share) and
    // its cancel flag when given (the first take, prepared before any block).
    // `local`: the frame of that take the flow has reached, which tells when the takes beside
    // it are made ahead and let go of.
    std::shared_ptr<const PieceTake> take(std::size_t i, std::int64_t local = 0,
                                          const RenderControl* control = nullptr,
                                          double share = 1.0) const;

    // The take the flow asked for last.
    std::size_t wanted() const;
    // Take i's drone: the one held now when it is ready, else a fresh one that is not kept.
    PreparedDrone drone_of(std::size_t i) const;

private:
    // Take i as made or being made, or made now.
    std::shared_ptr<const PieceTake> obtain(std::size_t i, const RenderControl* control,
                                            double share) const;
    std::shared_ptr<const PieceTake> make(std::size_t i, const RenderControl* control,
                                          double share) const;
    // Take i's drone made now (without the whole running sum), with `control`'s progress over
    // [0, share) and cancel flag when given.
    PreparedDrone make_drone(std::size_t i, const RenderControl* control, double share) const;

    TakePlan plan_;
    std::vector<PieceTakePlace> places_;
    unsigned threads_;
    mutable std::mutex mutex_;
    mutable std::map<std::size_t, std::shared_future<std::shared_ptr<const PieceTake>>> made_;
    mutable std::size_t wanted_ = 0;    // the take the flow asked for last
    mutable std::size_t ahead_of_ = 0;  // the take made ahead last
    mutable std::mutex ahead_mutex_;
    mutable std::jthread ahead_;  // last: joined before anything it uses goes
};

// Piece frames [first, first + out.size() / channels) after the joins, before the piece's ends.
void piece_samples(const PieceParts& piece, std::int64_t first, std::span<double> out);

}  // namespace quorvane
