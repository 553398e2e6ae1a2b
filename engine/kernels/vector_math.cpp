/*
 * Chooses one of the built kernel sets at run time and sends the array maths through it. The first
 * call of simd_path() narrows the built paths to those the processor can run, lets QUORVANE_SIMD
 * pick among them and keeps the answer for every later call. The functions on spans only unpack
 * pointers and a length for the chosen path, so callers must keep to the lengths the header asks
 * for.
 */
#include "vector_math.h"

#include "base/error.h"
#include "simd_path.h"

#include <cstdlib>
#include <string>

namespace quorvane {

// One copy of simd_kernels.cpp each; only x86-64 builds the vector copies.
extern const SimdPath simd_path_scalar;
#if defined(__x86_64__)
extern const SimdPath simd_path_avx2;
extern const SimdPath simd_path_avx512;
#endif

namespace {

// Every path this build has, narrowest first.
#if defined(__x86_64__)
constexpr const SimdPath* built_paths[] = {&simd_path_scalar, &simd_path_avx2, &simd_path_avx512};
#else
constexpr const SimdPath* built_paths[] = {&simd_path_scalar};
#endif

bool processor_has([[maybe_unused]] const SimdPath& path) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (&path == &simd_path_avx512) return __builtin_cpu_supports("avx512f");
    if (&path == &simd_path_avx2) return __builtin_cpu_supports("avx2");
#endif
    // The scalar path always passes, so the list of available paths is never empty and chosen_path
    // can take its last element.
    return true;
}

const SimdPath& chosen_path() {
    const std::vector<const SimdPath*> available = simd_paths_available();
    const char* asked = std::getenv("QUORVANE_SIMD");
    // An empty variable counts as unset. The list runs narrowest first, so its last path is the
    // widest.
    if (asked == nullptr || *asked == '\0') return *available.back();
    for (const SimdPath* path : available)
        if (path->name == std::string(asked)) return *path;
    // Names that can run have already returned, so a known name found here is one that is not
    // available.
    for (const char* known : {"scalar", "avx2", "avx512"})
        if (known == std::string(asked))
            throw Error(std::string("QUORVANE_SIMD asks for ") + asked +
                        ", which this processor does not have.");
    throw Error(std::string("QUORVANE_SIMD must be scalar, avx2 or avx512, not \"") + asked +
                "\".");
}

}  // namespace

const SimdPath& simd_path() {
    // Initialised once even when several threads arrive together; if chosen_path throws, nothing
    // is kept and the next call tries again.
    static const SimdPath& path = chosen_path();
    return path;
}

std::vector<const SimdPath*> simd_paths_available() {
    std::vector<const SimdPath*> all;
    for (const SimdPath* path : built_paths)
        if (processor_has(*path)) all.push_back(path);
    return all;
}

void sin_in_place(std::span<double> x) {
    simd_path().sin(x.data(), x.size());
}

void sincos_in_place(std::span<double> x, std::span<double> cos_out) {
    simd_path().sincos(x.data(), cos_out.data(), x.size());
}

void tanh_in_place(std::span<double> x) {
    simd_path().tanh(x.data(), x.size());
}

void normal_pairs_in_place(std::span<float> u_open, std::span<float> u) {
    // The shorter span sets the count: with 8 and 6 values the kernel gets n = 6.
    simd_path().normal_pairs(u_open.data(), u.data(),
                             u_open.size() < u.size() ? u_open.size() : u.size());
}

void round_scaled(std::span<const double> x, double scale, std::span<std::int32_t> out) {
    simd_path().round_scaled(x.data(), scale, out.data(), x.size());
}

SineCosine sine_cosine(double x) {
    // The kernel works in place, so s goes in as the argument and comes back as the sine.
    double s = x, c = 0.0;
    simd_path().sincos(&s, &c, 1);
    return {s, c};
}

}  // namespace quorvane
