#include "philox_block.h"

#include <immintrin.h>

namespace quorvane {
namespace {

// Philox 4x32 with ten rounds; the constants and round structure are those of Random123's
// philox4x32, and the tests hold every version here to Random123's words.
constexpr std::uint32_t multiplier0 = 0xD2511F53u;
constexpr std::uint32_t multiplier1 = 0xCD9E8D57u;
constexpr std::uint32_t key_step0 = 0x9E3779B9u;
constexpr std::uint32_t key_step1 = 0xBB67AE85u;

struct Words {
    std::uint32_t* w[4];
};

void philox_scalar(std::uint64_t seed, std::uint32_t stream, std::uint64_t first, std::size_t count,
                   Words out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t c = first + i;
        std::uint32_t x0 = static_cast<std::uint32_t>(c), x1 = static_cast<std::uint32_t>(c >> 32);
        std::uint32_t x2 = stream, x3 = 0;
        std::uint32_t k0 = static_cast<std::uint32_t>(seed),
                      k1 = static_cast<std::uint32_t>(seed >> 32);
        for (int round = 0; round < 10; ++round) {
            const std::uint64_t p0 = std::uint64_t{multiplier0} * x0;
            const std::uint64_t p1 = std::uint64_t{multiplier1} * x2;
            x0 = static_cast<std::uint32_t>(p1 >> 32) ^ x1 ^ k0;
            x1 = static_cast<std::uint32_t>(p1);
            x2 = static_cast<std::uint32_t>(p0 >> 32) ^ x3 ^ k1;
            x3 = static_cast<std::uint32_t>(p0);
            k0 += key_step0;
            k1 += key_step1;
        }
        out.w[0][i] = x0;
        out.w[1][i] = x1;
        out.w[2][i] = x2;
        out.w[3][i] = x3;
    }
}

__attribute__((target("avx512f"), always_inline)) inline __m512i mulhi(__m512i x, __m512i m) {
    // The maskz forms say the same as the plain ones with all lanes on; they keep GCC 12 from
    // warning about the plain forms' undefined pass-through operand.
    const __m512i even = _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, x, m), 32);
    const __m512i odd = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, x, 32), m);
    return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}

__attribute__((target("avx2"), always_inline)) inline __m256i mulhi(__m256i x, __m256i m) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), m);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Sixteen counters to a vector, four vectors at a time: the rounds of one vector are a chain of
// long-latency multiplies, so independent vectors interleave to keep the unit busy.
__attribute__((target("avx512f"))) void philox_avx512(std::uint64_t seed, std::uint32_t stream,
                                                      std::uint64_t first, std::size_t count,
                                                      Words out) {
    constexpr int lanes = 16, vectors = 4, batch = lanes * vectors;
    const __m512i m0 = _mm512_set1_epi32(static_cast<int>(multiplier0));
    const __m512i m1 = _mm512_set1_epi32(static_cast<int>(multiplier1));
    const __m512i s0 = _mm512_set1_epi32(static_cast<int>(key_step0));
    const __m512i s1 = _mm512_set1_epi32(static_cast<int>(key_step1));
    const __m512i key0 = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(seed)));
    const __m512i key1 =
        _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(seed >> 32)));
    alignas(64) std::uint32_t lo[batch], hi[batch], r[4][batch];
    for (std::size_t i = 0; i < count; i += batch) {
        const std::size_t n = count - i < batch ? count - i : batch;
        for (std::size_t j = 0; j < batch; ++j) {
            const std::uint64_t c = first + i + j;
            lo[j] = static_cast<std::uint32_t>(c);
            hi[j] = static_cast<std::uint32_t>(c >> 32);
        }
        __m512i x0[vectors], x1[vectors], x2[vectors], x3[vectors];
        for (int v = 0; v < vectors; ++v) {
            x0[v] = _mm512_load_si512(lo + v * lanes);
            x1[v] = _mm512_load_si512(hi + v * lanes);
            x2[v] = _mm512_set1_epi32(static_cast<int>(stream));
            x3[v] = _mm512_setzero_si512();
        }
        __m512i k0 = key0, k1 = key1;
        for (int round = 0; round < 10; ++round) {
            for (int v = 0; v < vectors; ++v) {
                const __m512i hi0 = mulhi(x0[v], m0), lo0 = _mm512_mullo_epi32(x0[v], m0);
                const __m512i hi1 = mulhi(x2[v], m1), lo1 = _mm512_mullo_epi32(x2[v], m1);
                x0[v] = _mm512_xor_si512(_mm512_xor_si512(hi1, x1[v]), k0);
                x1[v] = lo1;
                x2[v] = _mm512_xor_si512(_mm512_xor_si512(hi0, x3[v]), k1);
                x3[v] = lo0;
            }
            k0 = _mm512_add_epi32(k0, s0);
            k1 = _mm512_add_epi32(k1, s1);
        }
        if (n == batch) {
            for (int v = 0; v < vectors; ++v) {
                _mm512_storeu_si512(out.w[0] + i + v * lanes, x0[v]);
                _mm512_storeu_si512(out.w[1] + i + v * lanes, x1[v]);
                _mm512_storeu_si512(out.w[2] + i + v * lanes, x2[v]);
                _mm512_storeu_si512(out.w[3] + i + v * lanes, x3[v]);
            }
            continue;
        }
        for (int v = 0; v < vectors; ++v) {
            _mm512_store_si512(r[0] + v * lanes, x0[v]);
            _mm512_store_si512(r[1] + v * lanes, x1[v]);
            _mm512_store_si512(r[2] + v * lanes, x2[v]);
            _mm512_store_si512(r[3] + v * lanes, x3[v]);
        }
        for (int w = 0; w < 4; ++w)
            for (std::size_t j = 0; j < n; ++j) out.w[w][i + j] = r[w][j];
    }
}

__attribute__((target("avx2"))) void philox_avx2(std::uint64_t seed, std::uint32_t stream,
                                                 std::uint64_t first, std::size_t count,
                                                 Words out) {
    const __m256i m0 = _mm256_set1_epi32(static_cast<int>(multiplier0));
    const __m256i m1 = _mm256_set1_epi32(static_cast<int>(multiplier1));
    alignas(32) std::uint32_t r[4][8];
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t n = count - i < 8 ? count - i : 8;
        for (std::size_t j = 0; j < 8; ++j) {
            const std::uint64_t c = first + i + j;
            r[0][j] = static_cast<std::uint32_t>(c);
            r[1][j] = static_cast<std::uint32_t>(c >> 32);
        }
        __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(r[0]));
        __m256i x1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(r[1]));
        __m256i x2 = _mm256_set1_epi32(static_cast<int>(stream)), x3 = _mm256_setzero_si256();
        __m256i k0 = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(seed)));
        __m256i k1 = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(seed >> 32)));
        const __m256i s0 = _mm256_set1_epi32(static_cast<int>(key_step0));
        const __m256i s1 = _mm256_set1_epi32(static_cast<int>(key_step1));
        for (int round = 0; round < 10; ++round) {
            const __m256i hi0 = mulhi(x0, m0), lo0 = _mm256_mullo_epi32(x0, m0);
            const __m256i hi1 = mulhi(x2, m1), lo1 = _mm256_mullo_epi32(x2, m1);
            x0 = _mm256_xor_si256(_mm256_xor_si256(hi1, x1), k0);
            x1 = lo1;
            x2 = _mm256_xor_si256(_mm256_xor_si256(hi0, x3), k1);
            x3 = lo0;
            k0 = _mm256_add_epi32(k0, s0);
            k1 = _mm256_add_epi32(k1, s1);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(r[0]), x0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(r[1]), x1);
        _mm256_store_si256(reinterpret_cast<__m256i*>(r[2]), x2);
        _mm256_store_si256(reinterpret_cast<__m256i*>(r[3]), x3);
        for (int w = 0; w < 4; ++w)
            for (std::size_t j = 0; j < n; ++j) out.w[w][i + j] = r[w][j];
    }
}

using PhiloxFunction = void (*)(std::uint64_t, std::uint32_t, std::uint64_t, std::size_t, Words);

PhiloxFunction pick_philox() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return philox_avx512;
    if (__builtin_cpu_supports("avx2")) return philox_avx2;
    return philox_scalar;
}

const PhiloxFunction philox = pick_philox();

}  // namespace

void philox_block(std::uint64_t seed, DrawStream stream, std::uint64_t first_counter,
                  std::size_t count, std::uint32_t* words0, std::uint32_t* words1,
                  std::uint32_t* words2, std::uint32_t* words3) {
    philox(seed, static_cast<std::uint32_t>(stream), first_counter, count,
           Words{{words0, words1, words2, words3}});
}

}  // namespace quorvane

namespace quorvane {
namespace {

template <void (*F)(std::uint64_t, std::uint32_t, std::uint64_t, std::size_t, Words)>
void run_as_block(std::uint64_t seed, DrawStream stream, std::uint64_t first, std::size_t count,
                  std::uint32_t* w0, std::uint32_t* w1, std::uint32_t* w2, std::uint32_t* w3) {
    F(seed, static_cast<std::uint32_t>(stream), first, count, Words{{w0, w1, w2, w3}});
}

}  // namespace

std::vector<PhiloxImplementation> philox_implementations() {
    std::vector<PhiloxImplementation> all{{"scalar", run_as_block<philox_scalar>}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) all.push_back({"AVX2", run_as_block<philox_avx2>});
    if (__builtin_cpu_supports("avx512f")) all.push_back({"AVX-512F", run_as_block<philox_avx512>});
    return all;
}

}  // namespace quorvane
