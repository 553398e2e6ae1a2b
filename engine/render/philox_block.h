#pragma once

#include "render_draws.h"

#include <cstddef>
#include <cstdint>

namespace quorvane {

// The words of `count` consecutive counters of one stream, from `first_counter` on, into four
// arrays (word k of counter first_counter + i goes to words[k][i]). Gives exactly what draw_words
// gives one counter at a time, vectorised on the path simd_path() chose.
void philox_block(std::uint64_t seed, DrawStream stream, std::uint64_t first_counter,
                  std::size_t count, std::uint32_t* words0, std::uint32_t* words1,
                  std::uint32_t* words2, std::uint32_t* words3);

}  // namespace quorvane
