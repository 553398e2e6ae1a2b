// The engine's kernels, written once. engine/kernels/CMakeLists.txt compiles this file once per
// instruction set (on x86-64: plain x86-64, -mavx2, -mavx512f; never -mfma, and with contraction
// off), each copy into the table its instruction set names; simd_path() picks one of them at run
// time. On any other processor only the plain copy is built: it is standard C++ and SLEEF's
// portable C routines, with no intrinsic. The algorithm below is the same for every width: the
// vector types only change how many lanes one operation covers.
//
// Only what every compiled copy defines for itself belongs here: anonymous-namespace functions,
// intrinsics and builtins. An inline function shared with other files could be emitted by the
// AVX-512 copy and picked by the linker for everyone.

#include "simd_path.h"

#include <Random123/philox.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#include <sleef.h>

#include <cstdint>
#include <cstring>

namespace quorvane {
namespace {

// What differs between the widths: the vector types, SLEEF's entry points for them (its "cinz"
// routines, which give the same bits at every width), and a few mask reductions.
#if defined(__AVX512F__)
using VD = __m512d;  // 8 doubles
using VF = __m512;   // 16 floats
using VW = unsigned __attribute__((vector_size(64)));  // 16 words
using VB = unsigned long long __attribute__((vector_size(64)));  // the bits of VD's lanes
#define QUORVANE_SIMD_TABLE simd_path_avx512
constexpr const char* path_name = "avx512";
constexpr SimdUnit path_unit = SimdUnit::avx512;
using SleefPairF = Sleef___m512_2;
VD sleef_tanh(VD x) { return Sleef_cinz_tanhd8_u35avx512fnofma(x); }
VF sleef_log(VF x) { return Sleef_cinz_logf16_u10avx512fnofma(x); }
SleefPairF sleef_sincospi(VF x) { return Sleef_cinz_sincospif16_u35avx512fnofma(x); }
VF sqrt_of(VF x) { return _mm512_maskz_sqrt_ps(0xFFFF, x); }  // maskz: no false GCC warning
template <class M> bool any(M m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0; }
template <class M> std::uint64_t word_bits(M m) {
    return _mm512_test_epi32_mask((__m512i)m, (__m512i)m);
}
VW mulhi(VW x, VW m) {
    const __m512i even =
        _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, (__m512i)x, (__m512i)m), 32);
    const __m512i odd = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, (__m512i)x, 32),
                                               (__m512i)m);
    return (VW)_mm512_mask_blend_epi32(0xAAAA, even, odd);
}
#elif defined(__AVX2__)
using VD = __m256d;  // 4 doubles
using VF = __m256;   // 8 floats
using VW = unsigned __attribute__((vector_size(32)));  // 8 words
using VB = unsigned long long __attribute__((vector_size(32)));  // the bits of VD's lanes
#define QUORVANE_SIMD_TABLE simd_path_avx2
constexpr const char* path_name = "avx2";
constexpr SimdUnit path_unit = SimdUnit::avx2;
using SleefPairF = Sleef___m256_2;
VD sleef_tanh(VD x) { return Sleef_cinz_tanhd4_u35avx(x); }
VF sleef_log(VF x) { return Sleef_cinz_logf8_u10avx(x); }
SleefPairF sleef_sincospi(VF x) { return Sleef_cinz_sincospif8_u35avx(x); }
VF sqrt_of(VF x) { return _mm256_sqrt_ps(x); }
template <class M> bool any(M m) { return !_mm256_testz_si256((__m256i)m, (__m256i)m); }
template <class M> std::uint64_t word_bits(M m) {
    return static_cast<unsigned>(_mm256_movemask_ps((__m256)m));
}
VW mulhi(VW x, VW m) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32((__m256i)x, (__m256i)m), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64((__m256i)x, 32), (__m256i)m);
    return (VW)_mm256_blend_epi32(even, odd, 0xAA);
}
#else
using VD = double;
using VF = float;
using VW = std::uint32_t;
using VB = std::uint64_t;
#define QUORVANE_SIMD_TABLE simd_path_scalar
constexpr const char* path_name = "scalar";
constexpr SimdUnit path_unit = SimdUnit::scalar;
using SleefPairF = Sleef_float_2;
VD sleef_tanh(VD x) { return Sleef_cinz_tanhd1_u35purec(x); }
VF sleef_log(VF x) { return Sleef_cinz_logf1_u10purec(x); }
SleefPairF sleef_sincospi(VF x) { return Sleef_cinz_sincospif1_u35purec(x); }
VF sqrt_of(VF x) { return __builtin_sqrtf(x); }
bool any(bool m) { return m; }
std::uint64_t word_bits(bool m) { return m; }
#endif

constexpr std::size_t double_lanes = sizeof(VD) / sizeof(double);
constexpr std::size_t float_lanes = sizeof(VF) / sizeof(float);
constexpr std::size_t word_lanes = sizeof(VW) / sizeof(std::uint32_t);
constexpr std::uint64_t sign_bit = 0x8000000000000000ull;

VB bits_of(VD x) { return __builtin_bit_cast(VB, x); }
VD from_bits(VB b) { return __builtin_bit_cast(VD, b); }
VD abs_of(VD x) { return from_bits(bits_of(x) & ~sign_bit); }
// A comparison's result as a mask of whole lanes: all bits set where it holds.
template <class C>
VB mask_of(C holds) {
    if constexpr (double_lanes == 1)
        return holds ? ~std::uint64_t{0} : 0;
    else
        return (VB)holds;
}

template <class V, class T>
V load(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V, class T>
void store(T* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// f over every whole vector of x, the tail padded with zeros into one more: a tail element is
// computed exactly as it would be in the middle.
template <class F>
void each_vector(double* x, std::size_t n, F f) {
    std::size_t i = 0;
    for (; i + double_lanes <= n; i += double_lanes) store(x + i, f(load<VD>(x + i)));
    if (i < n) {
        double pad[double_lanes] = {};
        std::memcpy(pad, x + i, (n - i) * sizeof(double));
        store(pad, f(load<VD>(pad)));
        std::memcpy(x + i, pad, (n - i) * sizeof(double));
    }
}

// Sines and cosines of the long phases of the tones. The argument is first reduced exactly by
// multiples of pi / 2 (x = q pi/2 + r, |r| <= pi / 4), and the sine and cosine of r give both by
// the quadrant q mod 4. Pi / 2 is split into three parts of at most 23 bits, so q times each is
// exact for |q| < 2^30 (and the subtraction the only rounding), and a fourth, full part; the
// reduced value carries an error below 2^-88 radians, far under half an ULP of any result above
// 2^-20. A lane whose argument is beyond 2^30 radians or not finite, or whose reduced value is
// below 2^-20 with q not 0 (the argument lies within a millionth of a nonzero multiple of
// pi / 2; with q = 0 the reduced value is the argument itself), is left to SLEEF's 1-ULP scalar
// routine as a whole, one lane at a time: SLEEF's vector routines choose their own reduction by
// looking at all lanes, and a lane's result must never depend on its neighbours.
constexpr double half_pi_parts[4] = {0x1.921fb4p+0, 0x1.4442dp-24, 0x1.84698p-48,
                                     0x1.3198a2e037073p-69};
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
constexpr double reduce_below = 0x1p30;
constexpr double reduced_above = 0x1p-20;
// q + 1.5 * 2^52 rounds q to the nearest whole number, halves to even, and holds its lowest bits
// (two's complement) in the last bits of the sum.
constexpr double whole_shift = 0x1.8p52;

// x - q * step, step given in four parts; x itself where q is 0 (-0 keeps its sign).
VD reduce(VD x, VD q, const double (&part)[4]) {
    const VD r1 = x - q * part[0];
    const VD r2 = r1 - q * part[1];
    const VD p3 = q * part[2];
    // s + e = r2 - p3 exactly (two-sum), then the last part.
    const VD s = r2 - p3;
    const VD bv = s - r2;
    const VD av = s - bv;
    const VD e = (r2 - av) + ((0.0 - p3) - bv);
    const VD t = e - q * part[3];
    const VB whole = mask_of(q == 0.0);
    return from_bits((bits_of(s + t) & ~whole) | (bits_of(x) & whole));
}

// Lanes set in `direct` are made again from x by `one`, one at a time.
template <class F>
VD redo_lanes(VD y, VD x, VB direct, F one) {
    double xs[double_lanes], ys[double_lanes];
    std::uint64_t ds[double_lanes];
    store(xs, x);
    store(ys, y);
    store(ds, direct);
    for (std::size_t l = 0; l < double_lanes; ++l)
        if (ds[l] != 0) ys[l] = one(xs[l]);
    return load<VD>(ys);
}

struct SinCos {
    VD s, c;
};

// sin r and cos r for |r| <= pi / 4 (and the little beyond it that the rounding of q allows), by
// the minimax polynomials of fdlibm's __kernel_sin and __kernel_cos, their published coefficients,
// in their order of operations and without FMA: below 1 ULP there. Twice as fast as calling
// SLEEF's sincos, which would reduce the already reduced value again.
constexpr double sin_c[6] = {-1.66666666666666324348e-01, 8.33333333332248946124e-03,
                             -1.98412698298579493134e-04, 2.75573137070700676789e-06,
                             -2.50507602534068634195e-08, 1.58969099521155010221e-10};
constexpr double cos_c[6] = {4.16666666666666019037e-02,  -1.38888888888741095749e-03,
                             2.48015872894767294178e-05,  -2.75573143513906633035e-07,
                             2.08757232129817482790e-09,  -1.13596475577881948265e-11};

SinCos reduced_sine_cosine(VD r) {
    const VD z = r * r;
    const VD v = z * r;
    const VD ps = sin_c[1] + z * (sin_c[2] + z * (sin_c[3] + z * (sin_c[4] + z * sin_c[5])));
    // sin r has the sign of r, -0 included (the sum alone would turn -0 into +0).
    const VD s = from_bits((bits_of(r + v * (sin_c[0] + z * ps)) & ~sign_bit) |
                           (bits_of(r) & sign_bit));
    const VD w = z * z;
    const VD pc = z * (cos_c[0] + z * (cos_c[1] + z * cos_c[2])) +
                  w * w * (cos_c[3] + z * (cos_c[4] + z * cos_c[5]));
    const VD hz = 0.5 * z;
    const VD one_less = 1.0 - hz;
    return {s, one_less + (((1.0 - one_less) - hz) + z * pc)};
}

SinCos sine_cosine(VD x) {
    const VD shifted = x * two_over_pi + whole_shift;
    const VD q = shifted - whole_shift;
    const VD r = reduce(x, q, half_pi_parts);
    const VB direct = mask_of((abs_of(x) < reduce_below) == 0) |
                      (mask_of(abs_of(r) < reduced_above) & mask_of(q != 0.0));
    const SinCos y = reduced_sine_cosine(r);
    // Quadrant 0: (sin r, cos r); 1: (cos r, -sin r); 2: (-sin r, -cos r); 3: (-cos r, sin r).
    const VB qi = bits_of(shifted);
    const VB swap = mask_of((qi & 1) != 0);
    const VB sin_sign = (qi & 2) << 62;
    const VB cos_sign = ((qi ^ (qi >> 1)) & 1) << 63;
    const VB ys = bits_of(y.s), yc = bits_of(y.c);
    SinCos out{from_bits(((ys & ~swap) | (yc & swap)) ^ sin_sign),
               from_bits(((yc & ~swap) | (ys & swap)) ^ cos_sign)};
    if (!any(direct)) return out;
    out.s = redo_lanes(out.s, x, direct,
                       [](double v) { return Sleef_cinz_sincosd1_u10purec(v).x; });
    out.c = redo_lanes(out.c, x, direct,
                       [](double v) { return Sleef_cinz_sincosd1_u10purec(v).y; });
    return out;
}

VD sine(VD x) {
    return sine_cosine(x).s;
}

void sin_kernel(double* x, std::size_t n) {
    each_vector(x, n, sine);
}

void sincos_kernel(double* x, double* c, std::size_t n) {
    std::size_t i = 0;
    for (; i + double_lanes <= n; i += double_lanes) {
        const SinCos y = sine_cosine(load<VD>(x + i));
        store(x + i, y.s);
        store(c + i, y.c);
    }
    if (i < n) {
        double pad[double_lanes] = {}, cos_pad[double_lanes];
        std::memcpy(pad, x + i, (n - i) * sizeof(double));
        const SinCos y = sine_cosine(load<VD>(pad));
        store(pad, y.s);
        store(cos_pad, y.c);
        std::memcpy(x + i, pad, (n - i) * sizeof(double));
        std::memcpy(c + i, cos_pad, (n - i) * sizeof(double));
    }
}

// SLEEF's 3.5-ULP hyperbolic tangent: no branch on the lanes, so each lane stands alone.
void tanh_kernel(double* x, std::size_t n) {
    each_vector(x, n, sleef_tanh);
}

// Box-Muller in 32-bit reals; the tail is padded with (1, 0), which SLEEF takes without trouble.
void normals_of(float* a, float* b) {
    const VF r = sqrt_of(sleef_log(load<VF>(a)) * -2.0f);
    const SleefPairF sc = sleef_sincospi(load<VF>(b) * 2.0f);
    store(a, r * sc.y);
    store(b, r * sc.x);
}

void normals_kernel(float* a, float* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + float_lanes <= n; i += float_lanes) normals_of(a + i, b + i);
    if (i < n) {
        float pa[float_lanes], pb[float_lanes];
        for (std::size_t j = 0; j < float_lanes; ++j) {
            pa[j] = i + j < n ? a[i + j] : 1.0f;
            pb[j] = i + j < n ? b[i + j] : 0.0f;
        }
        normals_of(pa, pb);
        std::memcpy(a + i, pa, (n - i) * sizeof(float));
        std::memcpy(b + i, pb, (n - i) * sizeof(float));
    }
}

#if defined(__AVX2__)
// Philox 4x32-10 with the constants and round structure of Random123's philox4x32, a counter to a
// lane and four vectors at a time: the rounds of one vector are a chain of long-latency
// multiplies, so independent vectors interleave to keep the unit busy.
void philox_kernel(std::uint64_t seed, std::uint32_t stream, std::uint64_t first,
                   std::size_t count, std::uint32_t* const words[4]) {
    constexpr std::size_t vectors = 4, batch = word_lanes * vectors;
    const VW m0 = VW{} + 0xD2511F53u, m1 = VW{} + 0xCD9E8D57u;
    const VW step0 = VW{} + 0x9E3779B9u, step1 = VW{} + 0xBB67AE85u;
    const VW key0 = VW{} + static_cast<std::uint32_t>(seed);
    const VW key1 = VW{} + static_cast<std::uint32_t>(seed >> 32);
    for (std::size_t i = 0; i < count; i += batch) {
        std::uint32_t lo[batch], hi[batch];
        for (std::size_t j = 0; j < batch; ++j) {
            const std::uint64_t c = first + i + j;
            lo[j] = static_cast<std::uint32_t>(c);
            hi[j] = static_cast<std::uint32_t>(c >> 32);
        }
        VW x0[vectors], x1[vectors], x2[vectors], x3[vectors];
        for (std::size_t v = 0; v < vectors; ++v) {
            x0[v] = load<VW>(lo + v * word_lanes);
            x1[v] = load<VW>(hi + v * word_lanes);
            x2[v] = VW{} + stream;
            x3[v] = VW{};
        }
        VW k0 = key0, k1 = key1;
        for (int round = 0; round < 10; ++round) {
            for (std::size_t v = 0; v < vectors; ++v) {
                const VW hi0 = mulhi(x0[v], m0), lo0 = x0[v] * m0;
                const VW hi1 = mulhi(x2[v], m1), lo1 = x2[v] * m1;
                x0[v] = hi1 ^ x1[v] ^ k0;
                x1[v] = lo1;
                x2[v] = hi0 ^ x3[v] ^ k1;
                x3[v] = lo0;
            }
            k0 += step0;
            k1 += step1;
        }
        const std::size_t n = count - i < batch ? count - i : batch;
        const VW* const out[4] = {x0, x1, x2, x3};
        for (int w = 0; w < 4; ++w) {
            if (n == batch) {
                std::memcpy(words[w] + i, out[w], sizeof x0);
            } else {
                std::memcpy(words[w] + i, out[w], n * sizeof(std::uint32_t));
            }
        }
    }
}
#else
void philox_kernel(std::uint64_t seed, std::uint32_t stream, std::uint64_t first,
                   std::size_t count, std::uint32_t* const words[4]) {
    const philox4x32_key_t key = {
        {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t c = first + i;
        const philox4x32_ctr_t ctr = {
            {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c >> 32), stream, 0}};
        const philox4x32_ctr_t r = philox4x32(ctr, key);
        for (int w = 0; w < 4; ++w) words[w][i] = r.v[w];
    }
}
#endif

std::uint64_t below_bits_kernel(const std::uint32_t* words, std::uint32_t threshold) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64; i += word_lanes)
        bits |= word_bits(load<VW>(words + i) < threshold) << i;
    return bits;
}

// x to the nearest 32-bit whole number, halves to even; INT32_MIN where that does not fit or x is
// not a number. These are the results x86-64's conversion (cvtsd2si) gives in the default rounding
// mode, which libsndfile's conversion of every sample has always had here; written out in plain
// arithmetic so that every processor gives them, whatever its own conversion does at the edges.
std::int32_t nearest_int32(double x) {
    // Anything outside this range rounds to a value beyond the 32-bit range; NaN fails both tests.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    // Adding and taking away 1.5 * 2^52 rounds to a whole number, halves to even (|x| < 2^51).
    const double r = (x + whole_shift) - whole_shift;
    if (r < -2147483648.0 || r > 2147483647.0) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

void round_scaled_kernel(const double* x, double scale, std::int32_t* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__AVX512F__)
    for (; i + double_lanes <= n; i += double_lanes)
        store(out + i, _mm512_maskz_cvtpd_epi32(0xFF, load<VD>(x + i) * scale));  // no false warning
#elif defined(__AVX2__)
    for (; i + double_lanes <= n; i += double_lanes)
        store(out + i, _mm256_cvtpd_epi32(load<VD>(x + i) * scale));
#endif
    for (; i < n; ++i) out[i] = nearest_int32(x[i] * scale);
}

}  // namespace

extern const SimdPath QUORVANE_SIMD_TABLE;
const SimdPath QUORVANE_SIMD_TABLE = {path_name,         path_unit,     sin_kernel,
                                      sincos_kernel,     tanh_kernel,   normals_kernel,
                                      philox_kernel,     below_bits_kernel,
                                      round_scaled_kernel};

}  // namespace quorvane
