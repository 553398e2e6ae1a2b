/*
 * Makes four random words from a seed, a stream and a counter with one Philox call, keeping no
 * state.
 */
#include "render_draws.h"

#include <Random123/philox.h>

namespace quorvane {

DrawWords draw_words(std::uint64_t seed, DrawStream stream, std::uint64_t counter) {
    // Counter and stream fill separate words, so different pairs never share an input.
    const philox4x32_ctr_t ctr = {{static_cast<std::uint32_t>(counter),
                                   static_cast<std::uint32_t>(counter >> 32),
                                   static_cast<std::uint32_t>(stream), 0}};
    const philox4x32_key_t key = {
        {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    const philox4x32_ctr_t r = philox4x32(ctr, key);
    return {r.v[0], r.v[1], r.v[2], r.v[3]};
}

}  // namespace quorvane
