#pragma once

#include "live/live_take.h"
#include "prepare/prepared_take.h"
#include "take_value/take.h"

#include <memory>
#include <span>
#include <vector>

namespace quorvane::test {

// A short take at a low rate, so that many can be prepared quickly: a minute at 8000 frames per
// second, with glitches and drift so that every frame counts. The seed is fixed: the same take can
// be made again to compare.
inline Take live_test_take(int base_frequency, double width = 0, TakeEnds ends = {},
                           const char* rate = "8000") {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::sample_rate_switch, rate);
    p.set(PatchKey::base_frequency, base_frequency);
    p.set(PatchKey::glitch_chance, 10);
    p.set(PatchKey::random_drift, 10);
    return Take{p, 5, ends, width};
}

inline std::shared_ptr<const PreparedTake> prepared(const Take& take) {
    return std::make_shared<const PreparedTake>(prepare_take(take));
}

}  // namespace quorvane::test
