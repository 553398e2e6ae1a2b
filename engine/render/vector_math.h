#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quorvane {

// Element-wise sine, hyperbolic tangent and normal-pair maths over arrays, on the widest vector
// unit the processor has (AVX-512F, AVX2 or plain scalar code, chosen once at run time), through
// SLEEF's 1-ULP routines; on the vector units the sine first reduces its argument exactly by
// multiples of pi, and the tangent is a polynomial near 0 and SLEEF's exponential beyond. Every
// element goes through the same routine wherever it lies in the array, so a result never depends
// on how a signal was cut into blocks. Accurate to 2 ULP over the whole argument range, phases of
// 1e9 radians and beyond included.

void sin_in_place(std::span<double> x);
// The sine over x and the cosine into cos_out (at least as long as x); on the vector units the
// argument is first reduced exactly by multiples of pi / 2.
void sincos_in_place(std::span<double> x, std::span<double> cos_out);
void tanh_in_place(std::span<double> x);

// Box-Muller in 32-bit reals: from u_open in (0, 1] and u in [0, 1), the two standard normals
// r cos(2 pi u) and r sin(2 pi u) with r = sqrt(-2 log u_open), written over the inputs. With
// 24-bit uniforms the normals reach 5.7 standard deviations, which a random walk of any length
// never misses audibly.
void normal_pairs_in_place(std::span<float> u_open, std::span<float> u);

// The name of the vector unit in use, for benchmark reports.
const char* vector_unit_name();

// The kernels of every vector unit this processor can run, so that tests can hold each of them to
// the standard library, not only the one in use.
struct VectorKernels {
    const char* name;
    void (*sin)(double* x, std::size_t n);
    void (*tanh)(double* x, std::size_t n);
    void (*normal_pairs)(float* u_open, float* u, std::size_t n);
    void (*sincos)(double* x, double* cos_out, std::size_t n);
};
std::vector<VectorKernels> vector_kernels_available();

}  // namespace quorvane
