/*
 * Gathers the four output arrays into one table and passes the draw to the kernel simd_path()
 * selects, with the stream as its plain number.
 */
#include "philox_block.h"

#include "kernels/simd_path.h"

namespace quorvane {

void philox_block(std::uint64_t seed, DrawStream stream, std::uint64_t first_counter,
                  std::size_t count, std::uint32_t* words0, std::uint32_t* words1,
                  std::uint32_t* words2, std::uint32_t* words3) {
    std::uint32_t* const words[4] = {words0, words1, words2, words3};
    simd_path().philox(seed, static_cast<std::uint32_t>(stream), first_counter, count, words);
}

}  // namespace quorvane
