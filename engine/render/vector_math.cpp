#include "vector_math.h"

#include <sleef.h>

#include <immintrin.h>

#include <cmath>
#include <iterator>

// sleef.h declares its vector entry points only when the whole file is compiled for that vector
// unit; the program is built for any x86-64 and picks the unit at run time, so the few it uses
// are declared here, exactly as sleef.h has them.
extern "C" {
__m512d Sleef_sind8_u10avx512f(__m512d);
__m256d Sleef_sind4_u10avx2(__m256d);
struct QuorvaneSleefPair512d {
    __m512d x, y;
};
struct QuorvaneSleefPair256d {
    __m256d x, y;
};
QuorvaneSleefPair512d Sleef_sincosd8_u10avx512f(__m512d);
__m512d Sleef_expd8_u10avx512f(__m512d);
__m256d Sleef_expd4_u10avx2(__m256d);
QuorvaneSleefPair256d Sleef_sincosd4_u10avx2(__m256d);
struct QuorvaneSleefPair512f {
    __m512 x, y;
};
struct QuorvaneSleefPair256f {
    __m256 x, y;
};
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

// Sines of the long phases of the tones. SLEEF's 1-ULP sine takes its slower, double-double
// path for any argument beyond 15 radians; here the argument is first reduced exactly by
// multiples of pi (sin x = (-1)^q sin(x - q pi)) and SLEEF's own 1-ULP sine finishes on the
// reduced value, which always takes its fast path. Pi is split into three parts of at most 23
// bits, so q times each is exact for |q| < 2^30, and a fourth, full part; the reduced value
// carries an error below 2^-88 radians, far under half an ULP of any result above 2^-20. A lane
// whose argument is beyond 2^31 radians or not finite, or whose reduced value is below 2^-20 (the
// argument lies within a millionth of a multiple of pi), is left to SLEEF as a whole. Every lane
// is decided by its own value alone, so a result never depends on its neighbours.
constexpr double pi_part1 = 0x1.921fb4p+1;
constexpr double pi_part2 = 0x1.4442dp-23;
constexpr double pi_part3 = 0x1.84698p-47;
constexpr double pi_part4 = 0x1.3198a2e037073p-68;
constexpr double inv_pi = 0x1.45f306dc9c883p-2;
constexpr double reduce_below = 0x1p31;
constexpr double reduced_above = 0x1p-20;
constexpr double parity_shift = 0x1.8p52;  // q + 1.5 * 2^52 holds q's parity in its last bit
constexpr long long sign_mask = static_cast<long long>(0x8000000000000000ull);

// x = q pi + r, with the parity of q as a sign bit, and the lanes to leave to SLEEF as a whole.
struct Reduced8 {
    __m512d r;
    __m512i odd;
    __mmask8 direct;
};

__attribute__((target("avx512f"))) Reduced8 reduce8(__m512d x) {
    // The maskz forms with every lane on avoid GCC 12's false warnings about the plain forms.
    const __m512d q = _mm512_maskz_roundscale_pd(0xff, _mm512_mul_pd(x, _mm512_set1_pd(inv_pi)),
                                                 _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d r1 = _mm512_fnmadd_pd(q, _mm512_set1_pd(pi_part1), x);
    const __m512d r2 = _mm512_fnmadd_pd(q, _mm512_set1_pd(pi_part2), r1);
    const __m512d p3 = _mm512_mul_pd(q, _mm512_set1_pd(pi_part3));
    // s + e = r2 - p3 exactly (two-sum), then the last part of pi.
    const __m512d s = _mm512_sub_pd(r2, p3);
    const __m512d bv = _mm512_sub_pd(s, r2);
    const __m512d av = _mm512_sub_pd(s, bv);
    const __m512d e = _mm512_add_pd(_mm512_sub_pd(r2, av),
                                    _mm512_sub_pd(_mm512_sub_pd(_mm512_setzero_pd(), p3), bv));
    const __m512d t = _mm512_fnmadd_pd(q, _mm512_set1_pd(pi_part4), e);
    const __m512d r = _mm512_add_pd(s, t);
    const __m512i odd = _mm512_maskz_slli_epi64(
        0xff,
        _mm512_and_si512(_mm512_castpd_si512(_mm512_add_pd(q, _mm512_set1_pd(parity_shift))),
                         _mm512_set1_epi64(1)),
        63);
    const __mmask8 direct =
        _mm512_cmp_pd_mask(_mm512_abs_pd(x), _mm512_set1_pd(reduce_below), _CMP_NLT_UQ) |
        _mm512_cmp_pd_mask(_mm512_abs_pd(r), _mm512_set1_pd(reduced_above), _CMP_LT_OQ);
    return {r, odd, direct};
}

__attribute__((target("avx512f"))) __m512d flip8(__m512d y, __m512i odd) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(y), odd));
}

__attribute__((target("avx512f"))) __m512d sin8(__m512d x) {
    const Reduced8 red = reduce8(x);
    const __m512d reduced = flip8(Sleef_sind8_u10avx512f(red.r), red.odd);
    if (red.direct == 0) return reduced;
    return _mm512_mask_blend_pd(red.direct, reduced, Sleef_sind8_u10avx512f(x));
}

// The sine and the cosine together reduce by multiples of pi / 2 instead (x = q pi/2 + r, |r| <=
// pi / 4), so that neither is taken next to a zero of its own that r's last bit would blur, and
// take both from SLEEF's 1-ULP sincos of r by the quadrant q mod 4. Half of each part of pi is as
// exact as the part, and q times each stays exact while |x| < 2^30.
constexpr double half_pi_part1 = pi_part1 / 2;
constexpr double half_pi_part2 = pi_part2 / 2;
constexpr double half_pi_part3 = pi_part3 / 2;
constexpr double half_pi_part4 = pi_part4 / 2;
constexpr double two_over_pi = 2 * inv_pi;
constexpr double sincos_reduce_below = 0x1p30;

__attribute__((target("avx512f"))) QuorvaneSleefPair512d sincos8(__m512d x) {
    const __m512d q = _mm512_maskz_roundscale_pd(
        0xff, _mm512_mul_pd(x, _mm512_set1_pd(two_over_pi)),
        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d r1 = _mm512_fnmadd_pd(q, _mm512_set1_pd(half_pi_part1), x);
    const __m512d r2 = _mm512_fnmadd_pd(q, _mm512_set1_pd(half_pi_part2), r1);
    const __m512d p3 = _mm512_mul_pd(q, _mm512_set1_pd(half_pi_part3));
    const __m512d s = _mm512_sub_pd(r2, p3);
    const __m512d bv = _mm512_sub_pd(s, r2);
    const __m512d av = _mm512_sub_pd(s, bv);
    const __m512d e = _mm512_add_pd(_mm512_sub_pd(r2, av),
                                    _mm512_sub_pd(_mm512_sub_pd(_mm512_setzero_pd(), p3), bv));
    const __m512d t = _mm512_fnmadd_pd(q, _mm512_set1_pd(half_pi_part4), e);
    const __m512d r = _mm512_add_pd(s, t);

    const QuorvaneSleefPair512d y = Sleef_sincosd8_u10avx512f(r);
    // Quadrant 0: (sin r, cos r); 1: (cos r, -sin r); 2: (-sin r, -cos r); 3: (-cos r, sin r).
    const __m512i qi = _mm512_castpd_si512(_mm512_add_pd(q, _mm512_set1_pd(parity_shift)));
    const __mmask8 swap = _mm512_test_epi64_mask(qi, _mm512_set1_epi64(1));
    const __m512i sin_sign =
        _mm512_maskz_slli_epi64(0xff, _mm512_and_si512(qi, _mm512_set1_epi64(2)), 62);
    const __m512i cos_sign = _mm512_maskz_slli_epi64(
        0xff,
        _mm512_and_si512(_mm512_xor_si512(qi, _mm512_maskz_srli_epi64(0xff, qi, 1)),
                         _mm512_set1_epi64(1)),
        63);
    const QuorvaneSleefPair512d out{flip8(_mm512_mask_blend_pd(swap, y.x, y.y), sin_sign),
                                    flip8(_mm512_mask_blend_pd(swap, y.y, y.x), cos_sign)};

    const __mmask8 direct =
        _mm512_cmp_pd_mask(_mm512_abs_pd(x), _mm512_set1_pd(sincos_reduce_below), _CMP_NLT_UQ) |
        _mm512_cmp_pd_mask(_mm512_abs_pd(r), _mm512_set1_pd(reduced_above), _CMP_LT_OQ);
    if (direct == 0) return out;
    const QuorvaneSleefPair512d whole = Sleef_sincosd8_u10avx512f(x);
    return {_mm512_mask_blend_pd(direct, out.x, whole.x),
            _mm512_mask_blend_pd(direct, out.y, whole.y)};
}

// The hyperbolic tangent, odd: below tanh_split in magnitude |x| + |x|^3 p(x^2), p a polynomial
// fitted to (tanh a - a) / a^3 to 5e-17; above it 1 - 2 / (e^(2|x|) + 1) from SLEEF's 1-ULP
// exponential (quicker than its tanh, which goes through double-double sums), which reaches 1
// exactly where the tangent rounds to 1, also once the exponential overflows. Within 2 ULP of
// the standard library everywhere; a vector computes only the halves its lanes need.
constexpr double tanh_split = 0.9;
constexpr double tanh_poly[] = {
    3.340452608148845e-07,  -2.7182602728959967e-06, 1.1501318604877231e-05,
    -3.552376141535234e-05, 9.461477895487888e-05,   -0.000238112039952854,
    0.000589705195510538,   -0.001455762421444606,   0.003592117040056635,
    -0.008863234434842633,  0.0218694884705268,      -0.0539682539661935,
    0.13333333333330777,    -0.33333333333333326};

__attribute__((target("avx512f"))) __m512d tanh8(__m512d x) {
    const __m512d a = _mm512_abs_pd(x);
    const __mmask8 small = _mm512_cmp_pd_mask(a, _mm512_set1_pd(tanh_split), _CMP_LT_OQ);
    __m512d r = _mm512_setzero_pd();
    if (small != 0xff) {
        const __m512d e = Sleef_expd8_u10avx512f(_mm512_add_pd(a, a));
        const __m512d one = _mm512_set1_pd(1.0);
        r = _mm512_sub_pd(one, _mm512_div_pd(_mm512_set1_pd(2.0), _mm512_add_pd(e, one)));
    }
    if (small != 0) {
        const __m512d y = _mm512_mul_pd(a, a);
        __m512d p = _mm512_set1_pd(tanh_poly[0]);
        for (std::size_t i = 1; i < std::size(tanh_poly); ++i)
            p = _mm512_add_pd(_mm512_mul_pd(p, y), _mm512_set1_pd(tanh_poly[i]));
        r = _mm512_mask_blend_pd(small, r, _mm512_add_pd(a, _mm512_mul_pd(_mm512_mul_pd(a, y), p)));
    }
    return _mm512_castsi512_pd(
        _mm512_or_si512(_mm512_castpd_si512(r), _mm512_and_si512(_mm512_castpd_si512(x),
                                                                  _mm512_set1_epi64(sign_mask))));
}

// The vector kernels share one shape: whole vectors straight from the array, the tail padded into
// one more vector, so a tail element is computed exactly as it would be in the middle.

__attribute__((target("avx512f"))) void sin_avx512(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(x + i, sin8(_mm512_loadu_pd(x + i)));
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1);
        const __m512d v = sin8(_mm512_maskz_loadu_pd(m, x + i));
        _mm512_mask_storeu_pd(x + i, m, v);
    }
}

__attribute__((target("avx512f"))) void sincos_avx512(double* x, double* c, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const QuorvaneSleefPair512d y = sincos8(_mm512_loadu_pd(x + i));
        _mm512_storeu_pd(x + i, y.x);
        _mm512_storeu_pd(c + i, y.y);
    }
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1);
        const QuorvaneSleefPair512d y = sincos8(_mm512_maskz_loadu_pd(m, x + i));
        _mm512_mask_storeu_pd(x + i, m, y.x);
        _mm512_mask_storeu_pd(c + i, m, y.y);
    }
}

__attribute__((target("avx512f"))) void tanh_avx512(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm512_storeu_pd(x + i, tanh8(_mm512_loadu_pd(x + i)));
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1);
        const __m512d v = tanh8(_mm512_maskz_loadu_pd(m, x + i));
        _mm512_mask_storeu_pd(x + i, m, v);
    }
}

__attribute__((target("avx512f"))) void normals_avx512(float* a, float* b, std::size_t n) {
    const __m512 minus_two = _mm512_set1_ps(-2.0f);
    const __m512 two = _mm512_set1_ps(2.0f);
    for (std::size_t i = 0; i < n; i += 16) {
        const std::size_t left = n - i;
        const __mmask16 m =
            left >= 16 ? __mmask16(0xffff) : static_cast<__mmask16>((1u << left) - 1);
        const __m512 u_open = _mm512_mask_loadu_ps(_mm512_set1_ps(1.0f), m, a + i);
        const __m512 u = _mm512_maskz_loadu_ps(m, b + i);
        const __m512 r =
            _mm512_maskz_sqrt_ps(0xffff, _mm512_mul_ps(minus_two, Sleef_logf16_u10avx512f(u_open)));
        const QuorvaneSleefPair512f sc = Sleef_sincospif16_u05avx512f(_mm512_mul_ps(two, u));
        _mm512_mask_storeu_ps(a + i, m, _mm512_mul_ps(r, sc.y));
        _mm512_mask_storeu_ps(b + i, m, _mm512_mul_ps(r, sc.x));
    }
}

struct Reduced4 {
    __m256d r;
    __m256d odd;     // the sign bit set where q is odd
    __m256d direct;  // all bits set in lanes left to SLEEF as a whole
};

__attribute__((target("avx2,fma"))) Reduced4 reduce4(__m256d x) {
    const __m256d sign_bit = _mm256_set1_pd(-0.0);
    const __m256d q = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(inv_pi)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d r1 = _mm256_fnmadd_pd(q, _mm256_set1_pd(pi_part1), x);
    const __m256d r2 = _mm256_fnmadd_pd(q, _mm256_set1_pd(pi_part2), r1);
    const __m256d p3 = _mm256_mul_pd(q, _mm256_set1_pd(pi_part3));
    const __m256d s = _mm256_sub_pd(r2, p3);
    const __m256d bv = _mm256_sub_pd(s, r2);
    const __m256d av = _mm256_sub_pd(s, bv);
    const __m256d e = _mm256_add_pd(_mm256_sub_pd(r2, av),
                                    _mm256_sub_pd(_mm256_sub_pd(_mm256_setzero_pd(), p3), bv));
    const __m256d t = _mm256_fnmadd_pd(q, _mm256_set1_pd(pi_part4), e);
    const __m256d r = _mm256_add_pd(s, t);
    const __m256i odd = _mm256_slli_epi64(
        _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(q, _mm256_set1_pd(parity_shift))),
                         _mm256_set1_epi64x(1)),
        63);
    const __m256d direct = _mm256_or_pd(
        _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, x), _mm256_set1_pd(reduce_below), _CMP_NLT_UQ),
        _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, r), _mm256_set1_pd(reduced_above), _CMP_LT_OQ));
    return {r, _mm256_castsi256_pd(odd), direct};
}

__attribute__((target("avx2,fma"))) __m256d sin4(__m256d x) {
    const Reduced4 red = reduce4(x);
    const __m256d reduced = _mm256_xor_pd(Sleef_sind4_u10avx2(red.r), red.odd);
    if (_mm256_movemask_pd(red.direct) == 0) return reduced;
    return _mm256_blendv_pd(reduced, Sleef_sind4_u10avx2(x), red.direct);
}

__attribute__((target("avx2,fma"))) QuorvaneSleefPair256d sincos4(__m256d x) {
    const __m256d sign_bit = _mm256_set1_pd(-0.0);
    const __m256d q = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(two_over_pi)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d r1 = _mm256_fnmadd_pd(q, _mm256_set1_pd(half_pi_part1), x);
    const __m256d r2 = _mm256_fnmadd_pd(q, _mm256_set1_pd(half_pi_part2), r1);
    const __m256d p3 = _mm256_mul_pd(q, _mm256_set1_pd(half_pi_part3));
    const __m256d s = _mm256_sub_pd(r2, p3);
    const __m256d bv = _mm256_sub_pd(s, r2);
    const __m256d av = _mm256_sub_pd(s, bv);
    const __m256d e = _mm256_add_pd(_mm256_sub_pd(r2, av),
                                    _mm256_sub_pd(_mm256_sub_pd(_mm256_setzero_pd(), p3), bv));
    const __m256d t = _mm256_fnmadd_pd(q, _mm256_set1_pd(half_pi_part4), e);
    const __m256d r = _mm256_add_pd(s, t);

    const QuorvaneSleefPair256d y = Sleef_sincosd4_u10avx2(r);
    const __m256i qi = _mm256_castpd_si256(_mm256_add_pd(q, _mm256_set1_pd(parity_shift)));
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256d swap = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(qi, one), one));
    const __m256d sin_sign = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_and_si256(qi, _mm256_set1_epi64x(2)), 62));
    const __m256d cos_sign = _mm256_castsi256_pd(_mm256_slli_epi64(
        _mm256_and_si256(_mm256_xor_si256(qi, _mm256_srli_epi64(qi, 1)), one), 63));
    const QuorvaneSleefPair256d out{_mm256_xor_pd(_mm256_blendv_pd(y.x, y.y, swap), sin_sign),
                                    _mm256_xor_pd(_mm256_blendv_pd(y.y, y.x, swap), cos_sign)};

    const __m256d direct = _mm256_or_pd(
        _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, x), _mm256_set1_pd(sincos_reduce_below),
                      _CMP_NLT_UQ),
        _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, r), _mm256_set1_pd(reduced_above), _CMP_LT_OQ));
    if (_mm256_movemask_pd(direct) == 0) return out;
    const QuorvaneSleefPair256d whole = Sleef_sincosd4_u10avx2(x);
    return {_mm256_blendv_pd(out.x, whole.x, direct), _mm256_blendv_pd(out.y, whole.y, direct)};
}

__attribute__((target("avx2,fma"))) __m256d tanh4(__m256d x) {
    const __m256d sign_bit = _mm256_set1_pd(-0.0);
    const __m256d a = _mm256_andnot_pd(sign_bit, x);
    const __m256d small = _mm256_cmp_pd(a, _mm256_set1_pd(tanh_split), _CMP_LT_OQ);
    const int small_lanes = _mm256_movemask_pd(small);
    __m256d r = _mm256_setzero_pd();
    if (small_lanes != 0xf) {
        const __m256d e = Sleef_expd4_u10avx2(_mm256_add_pd(a, a));
        const __m256d one = _mm256_set1_pd(1.0);
        r = _mm256_sub_pd(one, _mm256_div_pd(_mm256_set1_pd(2.0), _mm256_add_pd(e, one)));
    }
    if (small_lanes != 0) {
        const __m256d y = _mm256_mul_pd(a, a);
        __m256d p = _mm256_set1_pd(tanh_poly[0]);
        for (std::size_t i = 1; i < std::size(tanh_poly); ++i)
            p = _mm256_add_pd(_mm256_mul_pd(p, y), _mm256_set1_pd(tanh_poly[i]));
        r = _mm256_blendv_pd(r, _mm256_add_pd(a, _mm256_mul_pd(_mm256_mul_pd(a, y), p)), small);
    }
    return _mm256_or_pd(r, _mm256_and_pd(x, sign_bit));
}

__attribute__((target("avx2,fma"))) void sin_avx2(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(x + i, sin4(_mm256_loadu_pd(x + i)));
    if (i < n) {
        alignas(32) double pad[4] = {0, 0, 0, 0};
        for (std::size_t j = i; j < n; ++j) pad[j - i] = x[j];
        _mm256_store_pd(pad, sin4(_mm256_load_pd(pad)));
        for (std::size_t j = i; j < n; ++j) x[j] = pad[j - i];
    }
}

__attribute__((target("avx2,fma"))) void sincos_avx2(double* x, double* c, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const QuorvaneSleefPair256d y = sincos4(_mm256_loadu_pd(x + i));
        _mm256_storeu_pd(x + i, y.x);
        _mm256_storeu_pd(c + i, y.y);
    }
    if (i < n) {
        alignas(32) double pad[4] = {0, 0, 0, 0};
        for (std::size_t j = i; j < n; ++j) pad[j - i] = x[j];
        const QuorvaneSleefPair256d y = sincos4(_mm256_load_pd(pad));
        alignas(32) double s[4], co[4];
        _mm256_store_pd(s, y.x);
        _mm256_store_pd(co, y.y);
        for (std::size_t j = i; j < n; ++j) {
            x[j] = s[j - i];
            c[j] = co[j - i];
        }
    }
}

__attribute__((target("avx2,fma"))) void tanh_avx2(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(x + i, tanh4(_mm256_loadu_pd(x + i)));
    if (i < n) {
        alignas(32) double pad[4] = {0, 0, 0, 0};
        for (std::size_t j = i; j < n; ++j) pad[j - i] = x[j];
        _mm256_store_pd(pad, tanh4(_mm256_load_pd(pad)));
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

void sincos_scalar(double* x, double* c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const Sleef_double_2 y = Sleef_sincosd1_u10purec(x[i]);
        x[i] = y.x;
        c[i] = y.y;
    }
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
        case Unit::avx512:
            return sin_avx512(x.data(), x.size());
        case Unit::avx2:
            return sin_avx2(x.data(), x.size());
        case Unit::scalar:
            return sin_scalar(x.data(), x.size());
    }
}

void sincos_in_place(std::span<double> x, std::span<double> cos_out) {
    switch (unit) {
        case Unit::avx512:
            return sincos_avx512(x.data(), cos_out.data(), x.size());
        case Unit::avx2:
            return sincos_avx2(x.data(), cos_out.data(), x.size());
        case Unit::scalar:
            return sincos_scalar(x.data(), cos_out.data(), x.size());
    }
}

void tanh_in_place(std::span<double> x) {
    switch (unit) {
        case Unit::avx512:
            return tanh_avx512(x.data(), x.size());
        case Unit::avx2:
            return tanh_avx2(x.data(), x.size());
        case Unit::scalar:
            return tanh_scalar(x.data(), x.size());
    }
}

void normal_pairs_in_place(std::span<float> u_open, std::span<float> u) {
    const std::size_t n = u_open.size() < u.size() ? u_open.size() : u.size();
    switch (unit) {
        case Unit::avx512:
            return normals_avx512(u_open.data(), u.data(), n);
        case Unit::avx2:
            return normals_avx2(u_open.data(), u.data(), n);
        case Unit::scalar:
            return normals_scalar(u_open.data(), u.data(), n);
    }
}

const char* vector_unit_name() {
    switch (unit) {
        case Unit::avx512:
            return "AVX-512F";
        case Unit::avx2:
            return "AVX2";
        case Unit::scalar:
            return "scalar";
    }
    return "scalar";
}

}  // namespace quorvane

namespace quorvane {

std::vector<VectorKernels> vector_kernels_available() {
    std::vector<VectorKernels> all{
        {"scalar", sin_scalar, tanh_scalar, normals_scalar, sincos_scalar}};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        all.push_back({"AVX2", sin_avx2, tanh_avx2, normals_avx2, sincos_avx2});
    if (__builtin_cpu_supports("avx512f"))
        all.push_back({"AVX-512F", sin_avx512, tanh_avx512, normals_avx512, sincos_avx512});
    return all;
}

}  // namespace quorvane
