#include "vector_math.h"

#include <sleef.h>

#include <immintrin.h>

#include <cmath>

// sleef.h declares its vector entry points only when the whole file is compiled for that vector
// unit; the program is built for any x86-64 and picks the unit at run time, so the few it uses
// are declared here, exactly as sleef.h has them.
extern "C" {
struct QuorvaneSleefPair512 { __m512d x, y; };
struct QuorvaneSleefPair256 { __m256d x, y; };
__m512d Sleef_sind8_u10avx512f(__m512d);
__m512d Sleef_tanhd8_u10avx512f(__m512d);
__m512d Sleef_logd8_u10avx512f(__m512d);
QuorvaneSleefPair512 Sleef_sincospid8_u05avx512f(__m512d);
__m256d Sleef_sind4_u10avx2(__m256d);
__m256d Sleef_tanhd4_u10avx2(__m256d);
__m256d Sleef_logd4_u10avx2(__m256d);
QuorvaneSleefPair256 Sleef_sincospid4_u05avx2(__m256d);
struct QuorvaneSleefPair512f { __m512 x, y; };
struct QuorvaneSleefPair256f { __m256 x, y; };
__m512 Sleef_logf16_u10avx512f(__m512);
QuorvaneSleefPair512f Sleef_sincospif16_u05avx512f(__m512);
__m256 Sleef_logf8_u10avx2(__m256);
QuorvaneSleefPair256f Sleef_sincospif8_u05avx2(__m256);
}

namespace quorvane {
namespace {

enum class Unit { avx512, avx2, scalar };

Unit detect_unit() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return Unit::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Unit::avx2;
    return Unit::scalar;
}

const Unit unit = detect_unit();

// The vector kernels share one shape: whole vectors straight from the array, the tail padded into
// one more vector, so a tail element is computed exactly as it would be in the middle.

__attribute__((target("avx512f"))) void sin_avx512(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(x + i, Sleef_sind8_u10avx512f(_mm512_loadu_pd(x + i)));
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1);
        const __m512d v = Sleef_sind8_u10avx512f(_mm512_maskz_loadu_pd(m, x + i));
        _mm512_mask_storeu_pd(x + i, m, v);
    }
}

__attribute__((target("avx512f"))) void tanh_avx512(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm512_storeu_pd(x + i, Sleef_tanhd8_u10avx512f(_mm512_loadu_pd(x + i)));
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1);
        const __m512d v = Sleef_tanhd8_u10avx512f(_mm512_maskz_loadu_pd(m, x + i));
        _mm512_mask_storeu_pd(x + i, m, v);
    }
}

__attribute__((target("avx512f"))) void normals_avx512(float* a, float* b, std::size_t n) {
    const __m512 minus_two = _mm512_set1_ps(-2.0f);
    const __m512 two = _mm512_set1_ps(2.0f);
    for (std::size_t i = 0; i < n; i += 16) {
        const std::size_t left = n - i;
        const __mmask16 m = left >= 16 ? __mmask16(0xffff) : static_cast<__mmask16>((1u << left) - 1);
        const __m512 u_open = _mm512_mask_loadu_ps(_mm512_set1_ps(1.0f), m, a + i);
        const __m512 u = _mm512_maskz_loadu_ps(m, b + i);
        const __m512 r =
            _mm512_maskz_sqrt_ps(0xffff, _mm512_mul_ps(minus_two, Sleef_logf16_u10avx512f(u_open)));
        const QuorvaneSleefPair512f sc = Sleef_sincospif16_u05avx512f(_mm512_mul_ps(two, u));
        _mm512_mask_storeu_ps(a + i, m, _mm512_mul_ps(r, sc.y));
        _mm512_mask_storeu_ps(b + i, m, _mm512_mul_ps(r, sc.x));
    }
}

__attribute__((target("avx2,fma"))) void sin_avx2(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(x + i, Sleef_sind4_u10avx2(_mm256_loadu_pd(x + i)));
    if (i < n) {
        alignas(32) double pad[4] = {0, 0, 0, 0};
        for (std::size_t j = i; j < n; ++j) pad[j - i] = x[j];
        _mm256_store_pd(pad, Sleef_sind4_u10avx2(_mm256_load_pd(pad)));
        for (std::size_t j = i; j < n; ++j) x[j] = pad[j - i];
    }
}

__attribute__((target("avx2,fma"))) void tanh_avx2(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(x + i, Sleef_tanhd4_u10avx2(_mm256_loadu_pd(x + i)));
    if (i < n) {
        alignas(32) double pad[4] = {0, 0, 0, 0};
        for (std::size_t j = i; j < n; ++j) pad[j - i] = x[j];
        _mm256_store_pd(pad, Sleef_tanhd4_u10avx2(_mm256_load_pd(pad)));
        for (std::size_t j = i; j < n; ++j) x[j] = pad[j - i];
    }
}

__attribute__((target("avx2,fma"))) void normals_avx2(float* a, float* b, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        alignas(32) float pa[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        alignas(32) float pb[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const std::size_t k = n - i < 8 ? n - i : 8;
        for (std::size_t j = 0; j < k; ++j) {
            pa[j] = a[i + j];
            pb[j] = b[i + j];
        }
        const __m256 r = _mm256_sqrt_ps(
            _mm256_mul_ps(_mm256_set1_ps(-2.0f), Sleef_logf8_u10avx2(_mm256_load_ps(pa))));
        const QuorvaneSleefPair256f sc =
            Sleef_sincospif8_u05avx2(_mm256_mul_ps(_mm256_set1_ps(2.0f), _mm256_load_ps(pb)));
        _mm256_store_ps(pa, _mm256_mul_ps(r, sc.y));
        _mm256_store_ps(pb, _mm256_mul_ps(r, sc.x));
        for (std::size_t j = 0; j < k; ++j) {
            a[i + j] = pa[j];
            b[i + j] = pb[j];
        }
    }
}

void sin_scalar(double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x[i] = Sleef_sind1_u10purec(x[i]);
}

void tanh_scalar(double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x[i] = Sleef_tanhd1_u10purec(x[i]);
}

void normals_scalar(float* a, float* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const float r = std::sqrt(-2.0f * Sleef_logf1_u10purec(a[i]));
        const Sleef_float_2 sc = Sleef_sincospif1_u05purec(2.0f * b[i]);
        a[i] = r * sc.y;
        b[i] = r * sc.x;
    }
}

}  // namespace

void sin_in_place(std::span<double> x) {
    switch (unit) {
        case Unit::avx512: return sin_avx512(x.data(), x.size());
        case Unit::avx2: return sin_avx2(x.data(), x.size());
        case Unit::scalar: return sin_scalar(x.data(), x.size());
    }
}

void tanh_in_place(std::span<double> x) {
    switch (unit) {
        case Unit::avx512: return tanh_avx512(x.data(), x.size());
        case Unit::avx2: return tanh_avx2(x.data(), x.size());
        case Unit::scalar: return tanh_scalar(x.data(), x.size());
    }
}

void normal_pairs_in_place(std::span<float> u_open, std::span<float> u) {
    const std::size_t n = u_open.size() < u.size() ? u_open.size() : u.size();
    switch (unit) {
        case Unit::avx512: return normals_avx512(u_open.data(), u.data(), n);
        case Unit::avx2: return normals_avx2(u_open.data(), u.data(), n);
        case Unit::scalar: return normals_scalar(u_open.data(), u.data(), n);
    }
}

const char* vector_unit_name() {
    switch (unit) {
        case Unit::avx512: return "AVX-512F";
        case Unit::avx2: return "AVX2";
        case Unit::scalar: return "scalar";
    }
    return "scalar";
}

}  // namespace quorvane

namespace quorvane {

std::vector<VectorKernels> vector_kernels_available() {
    std::vector<VectorKernels> all{{"scalar", sin_scalar, tanh_scalar, normals_scalar}};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        all.push_back({"AVX2", sin_avx2, tanh_avx2, normals_avx2});
    if (__builtin_cpu_supports("avx512f"))
        all.push_back({"AVX-512F", sin_avx512, tanh_avx512, normals_avx512});
    return all;
}

}  // namespace quorvane
