#pragma once

#include <cstdint>
#include <span>

namespace quorvane {

// Element-wise sine, hyperbolic tangent and normal-pair maths over arrays, on the path simd_path()
// chose (simd_path.h): every path gives the same bits. Every element goes through the same routine
// wherever it lies in the array, so a result never depends on how a signal was cut into blocks.

// Within 2 ULP of the standard library over the whole argument range, phases of 1e9 radians and
// beyond included: the argument is first reduced exactly by multiples of pi / 2.
void sin_in_place(std::span<double> x);
// The sine over x and the cosine into cos_out (at least as long as x), as sin_in_place.
void sincos_in_place(std::span<double> x, std::span<double> cos_out);
// SLEEF's 3.5-ULP routine: about twice as fast here as a polynomial with SLEEF's 1-ULP
// exponential, and within 2 ULP of the standard library wherever it was measured.
void tanh_in_place(std::span<double> x);

// Box-Muller in 32-bit reals: from u_open in (0, 1] and u in [0, 1), the two standard normals
// r cos(2 pi u) and r sin(2 pi u) with r = sqrt(-2 log u_open), written over the inputs. With
// 24-bit uniforms the normals reach 5.7 standard deviations, which a random walk of any length
// never misses audibly.
void normal_pairs_in_place(std::span<float> u_open, std::span<float> u);

// x[i] * scale to the nearest 32-bit whole number, halves to even, into out (at least as long as
// x); INT32_MIN where it does not fit or is not a number. The processor's own conversion, which
// libsndfile makes of every sample it turns into PCM.
void round_scaled(std::span<const double> x, double scale, std::span<std::int32_t> out);

// The sine and the cosine of one value, as sincos_in_place gives them.
struct SineCosine {
    double sin, cos;
};
SineCosine sine_cosine(double x);

}  // namespace quorvane
