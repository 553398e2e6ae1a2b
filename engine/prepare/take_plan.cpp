#include "take_plan.h"

#include "take_value/entropy_seed.h"
#include "take_value/take_stereo.h"

namespace quorvane {

std::uint64_t chosen_seed(const Take& take) { return take.seed ? *take.seed : entropy_seed(); }

TakePlan plan_take(const Take& take) {
    TakePlan plan;
    plan.render = plan_render(take.params);
    check_take_ends(take.ends, plan.render.total_samples, plan.render.sr);
    check_stereo_take(plan.render, take.stereo_width);
    plan.seed = chosen_seed(take);
    plan.ends = take.ends;
    plan.end_samples = end_samples(take.ends, plan.render.total_samples, plan.render.sr);
    plan.stereo_width = take.stereo_width;
    plan.channels = stereo_channels(take.stereo_width);
    return plan;
}

}  // namespace quorvane
