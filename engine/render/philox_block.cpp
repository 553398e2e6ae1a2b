#include "philox_block.h"

namespace quorvane {

// Philox 4x32 with ten rounds, written lane by lane so that the compiler can vectorise it; the
// constants and round structure are those of Random123's philox4x32, and the tests hold the two to
// the same words.
__attribute__((target_clones("avx512f", "avx2", "default"))) void philox_block(
    std::uint64_t seed, DrawStream stream, std::uint64_t first_counter, std::size_t count,
    std::uint32_t* words0, std::uint32_t* words1, std::uint32_t* words2, std::uint32_t* words3) {
    const auto key0 = static_cast<std::uint32_t>(seed);
    const auto key1 = static_cast<std::uint32_t>(seed >> 32);
    const auto s = static_cast<std::uint32_t>(stream);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t c = first_counter + i;
        std::uint32_t x0 = static_cast<std::uint32_t>(c);
        std::uint32_t x1 = static_cast<std::uint32_t>(c >> 32);
        std::uint32_t x2 = s;
        std::uint32_t x3 = 0;
        std::uint32_t k0 = key0;
        std::uint32_t k1 = key1;
        for (int round = 0; round < 10; ++round) {
            const std::uint64_t p0 = std::uint64_t{0xD2511F53u} * x0;
            const std::uint64_t p1 = std::uint64_t{0xCD9E8D57u} * x2;
            const auto hi0 = static_cast<std::uint32_t>(p0 >> 32);
            const auto lo0 = static_cast<std::uint32_t>(p0);
            const auto hi1 = static_cast<std::uint32_t>(p1 >> 32);
            const auto lo1 = static_cast<std::uint32_t>(p1);
            x0 = hi1 ^ x1 ^ k0;
            x1 = lo1;
            x2 = hi0 ^ x3 ^ k1;
            x3 = lo0;
            k0 += 0x9E3779B9u;
            k1 += 0xBB67AE85u;
        }
        words0[i] = x0;
        words1[i] = x1;
        words2[i] = x2;
        words3[i] = x3;
    }
}

}  // namespace quorvane
