#pragma once

#include "render/render_plan.h"
#include "take_value/take.h"
#include "take_value/take_ends.h"

#include <cstdint>

namespace quorvane {

// A take read and checked once, before any work: the render's plan, the seed (drawn here when the
// take has none, and only here), the ends in samples and the channels. What every route makes
// first, hands to its sinks' begin and then to prepare_take.
struct TakePlan {
    RenderPlan render;
    std::uint64_t seed = 0;
    TakeEnds ends;
    EndSamples end_samples;
    double stereo_width = 0;
    int channels = 1;

    // The take as planned, its seed chosen.
    Take take(const ParamSet& params) const { return Take{params, seed, ends, stereo_width}; }
};

// Reads and checks the parameter set (plan_render), the ends and the stereo width for this take,
// each failing with an Error in a readable text, and chooses the seed.
TakePlan plan_take(const Take& take);

// The take's seed, or a fresh one from the operating system's entropy when it has none.
std::uint64_t chosen_seed(const Take& take);

}  // namespace quorvane
