#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

// One instruction set's build of the engine's kernels. Every path runs the same algorithm (the
// same argument reductions, polynomials and SLEEF's deterministic no-FMA routines, the same order
// of operations, no fused multiply-add anywhere), so every path gives the same bits; only the
// speed differs. Built from one source, simd_kernels.cpp, compiled once per instruction set. Only
// x86-64 has the vector paths; elsewhere the scalar path, in standard C++, serves alone.
enum class SimdUnit { scalar, avx2, avx512 };

struct SimdPath {
    const char* name;  // "scalar", "avx2" or "avx512": the values QUORVANE_SIMD takes
    SimdUnit unit;

    // Element-wise over arrays; see vector_math.h for what each computes.
    void (*sin)(double* x, std::size_t n);
    void (*sincos)(double* x, double* cos_out, std::size_t n);
    void (*tanh)(double* x, std::size_t n);
    void (*normal_pairs)(float* u_open, float* u, std::size_t n);

    // Random123's philox4x32 (ten rounds) of `count` consecutive counters {first + i, stream, 0}
    // under key `seed`: word k of counter i to words[k][i].
    void (*philox)(std::uint64_t seed, std::uint32_t stream, std::uint64_t first,
                   std::size_t count, std::uint32_t* const words[4]);

    // Bit b set when words[b] < threshold, for 64 words.
    std::uint64_t (*below_bits)(const std::uint32_t* words, std::uint32_t threshold);

    // x[i] * scale to the nearest 32-bit whole number, halves to even, into out[i]; INT32_MIN where
    // it does not fit or is not a number (what x86-64's conversion gives, on every processor).
    void (*round_scaled)(const double* x, double scale, std::int32_t* out, std::size_t n);
};

// The path every kernel call takes: the one QUORVANE_SIMD names (scalar, avx2 or avx512), read
// once, or else the widest this processor has. Throws Error when QUORVANE_SIMD names no path or
// one the processor lacks.
const SimdPath& simd_path();

// Every path this processor can run, narrowest first, so that tests can hold each to the same
// results.
std::vector<const SimdPath*> simd_paths_available();

// Plain arithmetic written once and built for each instruction set: f, a lambda marked
// always_inline, is inlined into one function per set, and the one of the path simd_path() chose
// runs, so that QUORVANE_SIMD chooses it as it chooses the kernels. Without contraction every build
// gives the same bits; only what the compiler vectorises differs.
#if defined(__x86_64__)
template <class F>
__attribute__((target("avx512f"))) void run_built_for_avx512(const F& f) {
    f();
}
template <class F>
__attribute__((target("avx2"))) void run_built_for_avx2(const F& f) {
    f();
}
#endif
template <class F>
void run_built_for_scalar(const F& f) {
    f();
}
template <class F>
void run_on_simd_path(const F& f) {
#if defined(__x86_64__)
    switch (simd_path().unit) {
        case SimdUnit::avx512:
            return run_built_for_avx512(f);
        case SimdUnit::avx2:
            return run_built_for_avx2(f);
        case SimdUnit::scalar:
            return run_built_for_scalar(f);
    }
#else
    run_built_for_scalar(f);
#endif
}

}  // namespace quorvane
