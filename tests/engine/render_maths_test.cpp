#include "kernels/simd_path.h"
#include "kernels/vector_math.h"
#include "render/philox_block.h"
#include "render/render_draws.h"
#include "render/wander.h"

#include <Random123/philox.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace quorvane {
namespace {

// Distance in units of the last place of `expected`.
double ulps(double got, double expected) {
    const double ulp = std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected);
    return std::fabs(got - expected) / std::max(ulp, 0x1p-1074);
}

// Every path this processor can run; the one in use is one of them.
std::vector<SimdPath> all_kernels() {
    std::vector<SimdPath> all;
    for (const SimdPath* path : simd_paths_available()) all.push_back(*path);
    return all;
}

TEST(VectorMath, SineStaysWithinTwoUlpsUpToPhasesOfABillionRadians) {
    std::mt19937_64 gen(1);
    std::vector<double> x;
    for (double top : {1.0, 16.0, 100.0, 1e4, 1e6, 1e8, 1e9, 2e9, 4e9, 1e15}) {
        std::uniform_real_distribution<double> d(-top, top);
        for (int i = 0; i < 2000; ++i) x.push_back(d(gen));
    }
    // The largest phase the panel can reach: 20000 Hz at DOUBLE for 600 s, and at HALF for 2400 s.
    for (double v : {0.0, -0.0, 1e9, 2.0 * M_PI * 40000.0 * 600.0, 2.0 * M_PI * 10000.0 * 2400.0,
                     M_PI, 1e-300, 0x1p31, -0x1p31, std::nextafter(0x1p31, 0.0), 15.0, 1e300})
        x.push_back(v);
    // Arguments next to multiples of pi (tiny results, the hardest to reduce) and of pi / 2.
    for (double k = 1; k < 7e8; k = k * 1.37 + 1) {
        for (double a : {k * M_PI, (k + 0.5) * M_PI}) {
            x.push_back(a);
            x.push_back(std::nextafter(a, 0.0));
            x.push_back(std::nextafter(a, INFINITY));
            x.push_back(-a);
        }
    }
    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        std::vector<double> y = x;
        k.sin(y.data(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double expected = std::sin(x[i]);
            if (expected != 0.0)
                EXPECT_LE(ulps(y[i], expected), 2.0) << std::hexfloat << x[i];
            else
                EXPECT_EQ(y[i], expected) << x[i];
        }
    }
}

// The main tone takes its sine and cosine together, for the layers' angle sums. The cosine is
// held absolutely next to odd multiples of pi / 2, where a reduced argument's last bits decide its
// relative error but nothing audible.
TEST(VectorMath, SineAndCosineTogetherStayWithinTwoUlpsUpToPhasesOfABillionRadians) {
    std::mt19937_64 gen(2);
    std::vector<double> x;
    for (double top : {1.0, 16.0, 1e4, 1e6, 1e9, 2e9, 4e9, 1e15}) {
        std::uniform_real_distribution<double> d(-top, top);
        for (int i = 0; i < 2000; ++i) x.push_back(d(gen));
    }
    for (double v : {0.0, -0.0, M_PI, M_PI / 2, 1e-300, 0x1p31, -0x1p31, 1e300})
        x.push_back(v);
    for (double k = 1; k < 7e8; k = k * 1.37 + 1) {
        for (double a : {k * M_PI, (k + 0.5) * M_PI}) {
            x.push_back(std::nextafter(a, 0.0));
            x.push_back(-a);
        }
    }
    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        std::vector<double> s = x, c(x.size(), 7.0);
        k.sincos(s.data(), c.data(), s.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double sine = std::sin(x[i]), cosine = std::cos(x[i]);
            if (sine != 0.0)
                EXPECT_LE(ulps(s[i], sine), 2.0) << std::hexfloat << x[i];
            else
                EXPECT_EQ(s[i], sine) << x[i];
            if (std::fabs(c[i] - cosine) > 1e-24) {
                EXPECT_LE(ulps(c[i], cosine), 2.0) << std::hexfloat << x[i];
            }
        }
    }
}

TEST(VectorMath, TanhStaysWithinTwoUlps) {
    std::vector<double> x;
    for (double v = -40.0; v <= 40.0; v += 0.0137) x.push_back(v);
    for (double v : {1e-10, -1e-10, 1e300, -1e300, 0.0}) x.push_back(v);
    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        std::vector<double> y = x;
        k.tanh(y.data(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double expected = std::tanh(x[i]);
            if (expected != 0.0)
                EXPECT_LE(ulps(y[i], expected), 2.0) << x[i];
            else
                EXPECT_EQ(y[i], 0.0);
        }
    }
}

// The tangent switches from its polynomial to the exponential at 0.9 and saturates to 1: held to
// the standard library at every scale, on both sides of the switch and at its edges.
TEST(VectorMath, TanhStaysWithinTwoUlpsAtEveryScaleAndEdge) {
    std::mt19937_64 gen(3);
    std::vector<double> x;
    std::uniform_real_distribution<double> exponent(-300.0, 2.5);
    for (int i = 0; i < 20000; ++i) {
        const double m = std::pow(10.0, exponent(gen));
        x.push_back(i % 2 ? m : -m);
    }
    std::uniform_real_distribution<double> near_split(0.85, 0.95);
    for (int i = 0; i < 4000; ++i) x.push_back(near_split(gen));
    for (double v : {0.9, std::nextafter(0.9, 0.0), 19.06, 19.07, 354.0, 355.0, 710.0, 1e300,
                     double{INFINITY}, 5e-324})
        for (double sign : {1.0, -1.0}) x.push_back(sign * v);
    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        std::vector<double> y = x;
        y.push_back(-0.0);
        y.push_back(NAN);
        k.tanh(y.data(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_LE(ulps(y[i], std::tanh(x[i])), 2.0) << std::hexfloat << x[i];
        EXPECT_TRUE(std::signbit(y[x.size()]) && y[x.size()] == 0.0);
        EXPECT_TRUE(std::isnan(y[x.size() + 1]));
    }
}

TEST(VectorMath, NormalPairsFollowBoxMuller) {
    std::vector<float> u_open, u;
    for (int i = 1; i <= 203; ++i) {
        u_open.push_back(static_cast<float>(i) / 203.0f);
        u.push_back(static_cast<float>(i - 1) / 203.0f);
    }
    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        std::vector<float> a = u_open, b = u;
        k.normal_pairs(a.data(), b.data(), a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double r = std::sqrt(-2.0 * std::log(double{u_open[i]}));
            EXPECT_NEAR(a[i], r * std::cos(2 * M_PI * u[i]), 1e-5 * (1 + r)) << i;
            EXPECT_NEAR(b[i], r * std::sin(2 * M_PI * u[i]), 1e-5 * (1 + r)) << i;
        }
    }
}

TEST(VectorMath, AnElementGetsTheSameResultWhereverItLiesInTheArray) {
    std::vector<double> x;
    for (int i = 0; i < 37; ++i) x.push_back(1e5 * std::sin(i * 1.7) + i);
    std::vector<double> whole = x;
    sin_in_place(whole);
    for (std::size_t len = 1; len <= x.size(); ++len) {
        for (std::size_t at = 0; at + len <= x.size(); at += len) {
            std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(at),
                                     x.begin() + static_cast<std::ptrdiff_t>(at + len));
            sin_in_place(part);
            for (std::size_t i = 0; i < len; ++i)
                ASSERT_EQ(part[i], whole[at + i]) << len << " " << at;
        }
    }
}

// The same seed must give the same samples on every processor: every path gives the same bits as
// the plain scalar one, over render-like arguments and the awkward ones (next to multiples of pi,
// beyond the exact reduction, not finite) mixed in among them, where a vector routine that looks
// at all its lanes could let one lane change another.
TEST(VectorMath, EveryPathGivesTheSameBitsAsTheScalarOne) {
    std::mt19937_64 gen(4);
    std::vector<double> x;
    for (double top : {1.0, 30.0, 1e4, 1e6, 1e9, 4e9, 1e15}) {
        std::uniform_real_distribution<double> d(-top, top);
        for (int i = 0; i < 40000; ++i) x.push_back(d(gen));
    }
    std::uniform_real_distribution<double> tanh_range(-20.0, 20.0);
    for (int i = 0; i < 40000; ++i) x.push_back(tanh_range(gen));
    for (double k = 1; k < 7e8; k = k * 1.37 + 1)
        for (double a : {k * M_PI, (k + 0.5) * M_PI}) x.push_back(std::nextafter(a, 0.0));
    std::uniform_int_distribution<std::size_t> anywhere(0, x.size() - 1);
    for (double v : {double{NAN}, double{INFINITY}, -1e300, 0x1p31, 0x1p30, 5e-324, -0.0, M_PI})
        for (int i = 0; i < 50; ++i) x[anywhere(gen)] = v;

    std::vector<float> u_open, u;
    std::uniform_int_distribution<std::uint32_t> word;
    for (int i = 0; i < 100003; ++i) {
        u_open.push_back(unit_float_open_below(word(gen)));
        u.push_back(unit_float(word(gen)));
    }

    const auto bits_equal = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
    };
    const auto results = [&](const SimdPath& k) {
        std::vector<double> s = x, c(x.size()), sc = x, t = x;
        k.sin(s.data(), s.size());
        k.sincos(sc.data(), c.data(), sc.size());
        k.tanh(t.data(), t.size());
        std::vector<float> a = u_open, b = u;
        k.normal_pairs(a.data(), b.data(), a.size());
        return std::make_tuple(s, sc, c, t, a, b);
    };
    const auto reference = results(*simd_paths_available().front());
    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        const auto got = results(k);
        EXPECT_TRUE(bits_equal(std::get<0>(got), std::get<0>(reference))) << "sin";
        EXPECT_TRUE(bits_equal(std::get<1>(got), std::get<1>(reference))) << "sincos, sine";
        EXPECT_TRUE(bits_equal(std::get<2>(got), std::get<2>(reference))) << "sincos, cosine";
        EXPECT_TRUE(bits_equal(std::get<3>(got), std::get<3>(reference))) << "tanh";
        EXPECT_TRUE(bits_equal(std::get<4>(got), std::get<4>(reference))) << "normals";
        EXPECT_TRUE(bits_equal(std::get<5>(got), std::get<5>(reference))) << "normals";
    }
}

// The rounding that makes PCM words, on every path: to the nearest 32-bit whole number, halves to
// even, and the lowest one for what does not fit, infinities and NaN.
TEST(VectorMath, RoundingScaledValuesGivesTheNearestWholeNumberOnEveryPath) {
    std::vector<double> x;
    for (double k = -6; k <= 6; ++k) x.push_back((k + 0.5) / 32767.0);  // halves, odd and even
    for (double v : {0.0, -0.0, 1.0, -1.0, 0.999, -0.999, 1e-310, -1e-310, 2.5, -3.5, 0x1p40,
                     -0x1p52, 1e300, double{INFINITY}, -double{INFINITY}, double{NAN},
                     // the ends of the 32-bit range, at the scale of 1
                     2147483647.4, 2147483647.5, -2147483648.4, -2147483648.5, -2147483648.6})
        x.push_back(v);
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int i = 0; i < 10007; ++i) x.push_back(d(gen));  // whole vectors and a ragged tail
    for (const SimdPath& k : all_kernels())
        for (double scale : {32767.0, 8388607.0, 1.0}) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(scale));
            std::vector<std::int32_t> got(x.size());
            k.round_scaled(x.data(), scale, got.data(), x.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double r = std::nearbyint(x[i] * scale);
                const std::int32_t expected =
                    r >= INT32_MIN && r <= INT32_MAX ? static_cast<std::int32_t>(r) : INT32_MIN;
                EXPECT_EQ(got[i], expected) << std::hexfloat << x[i];
            }
        }
}

// The edges of the portable path, which other processors run alone, written out as every
// processor must give them. The rounding rows are its definition: halves to even, and INT32_MIN
// for NaN, the infinities and whatever rounds beyond the 32-bit range. The other rows are the bits
// the paths gave on x86-64 when the table was made, over the awkward arguments: next to multiples
// of pi / 2, at and beyond the exact reduction (2^30), huge, tiny and subnormal; the same build run
// on arm64 under qemu checks that nothing there (a fused multiply-add, a C library's routine)
// moves one of them. A NaN is any NaN: its sign and payload are the processor's.
bool same_bits(double got, double want) {
    return std::isnan(want) ? std::isnan(got) : std::memcmp(&got, &want, sizeof got) == 0;
}
bool same_bits(float got, float want) {
    return std::isnan(want) ? std::isnan(got) : std::memcmp(&got, &want, sizeof got) == 0;
}

TEST(VectorMath, EdgeCasesGiveTheWrittenBitsOnEveryPath) {
    struct Rounding {
        double x, scale;
        std::int32_t want;
    };
    const Rounding roundings[] = {
        {0.5, 1, 0}, {1.5, 1, 2}, {2.5, 1, 2}, {-0.5, 1, 0}, {-1.5, 1, -2}, {-2.5, 1, -2},
        {0.49999999999999994, 1, 0},  // below a half by one ULP: x + 0.5 would round up
        {-0.0, 1, 0}, {5e-324, 1, 0}, {-5e-324, 1, 0}, {1.0, 32767, 32767}, {-1.0, 32767, -32767},
        {0.5 / 32767, 32767, 0}, {1.5 / 8388607, 8388607, 2}, {-1.0, 8388607, -8388607},
        {2147483647.0, 1, INT32_MAX}, {2147483647.4999998, 1, INT32_MAX},
        {2147483647.5, 1, INT32_MIN},  // rounds to 2^31, which does not fit
        {2147483648.0, 1, INT32_MIN}, {-2147483648.0, 1, INT32_MIN},
        {-2147483648.5, 1, INT32_MIN},  // the even neighbour, -2^31, fits
        {-2147483649.0, 1, INT32_MIN}, {0x1p52 + 1, 1, INT32_MIN}, {1e300, 32767, INT32_MIN},
        {-1e300, 1, INT32_MIN}, {INFINITY, 1, INT32_MIN}, {-INFINITY, 1, INT32_MIN},
        {NAN, 1, INT32_MIN}, {-NAN, 32767, INT32_MIN}, {1.0, NAN, INT32_MIN},
    };
    struct Sines {
        double x, sin, cos;
    };
    const Sines sines[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {0x0.0000000000001p-1022, 0x0.0000000000001p-1022, 1.0},
        {0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, 1.0},
        {0x1p-21, 0x1.ffffffffffeabp-22, 0x1.ffffffffffcp-1},
        {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
        {-0x1.921fb54442d19p-1, -0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
        {0x1.921fb54442d18p+0, 0x1p+0, 0x1.1a62633145c07p-54},
        {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1p+0},
        {0x1.ep+3, 0x1.4cf2871cec2e9p-1, -0x1.84f5d069ca4f2p-1},
        {0x1.63p+8, -0x1.f9bd0307d1de3p-16, -0x1.fffffffc18e4cp-1},
        {0x1.24f8p+18, 0x1.b6885f8d1df45p-4, -0x1.fd0e9ec921065p-1},
        {0x1.1f9f13ebe9f6dp+27, -0x1.c0687522bc3bap-29, 0x1p+0},
        {0x1.3a28c59d5433ap+27, -0x1.ee4e6ebf3f3f1p-26, 0x1.ffffffffffffcp-1},
        {0x1.dcd65p+29, 0x1.1778cae83c69bp-1, 0x1.acff8c7364233p-1},
        {0x1.fffffffffffffp+29, -0x1.3c12385cbf55dp-1, 0x1.92cb4430fba6bp-1},
        {0x1p+30, -0x1.3c12353728cafp-1, 0x1.92cb46a920144p-1},
        {-0x1p+30, 0x1.3c12353728cafp-1, 0x1.92cb46a920144p-1},
        {0x1.dcd65p+30, 0x1.d454ede269e0bp-1, 0x1.9dcef975e38b5p-2},
        {0x1.7e43c8800759cp+996, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},
        {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {INFINITY, NAN, NAN},
        {-INFINITY, NAN, NAN},
        {NAN, NAN, NAN},
    };
    struct Tangent {
        double x, tanh;
    };
    const Tangent tangents[] = {
        {0.0, 0.0}, {-0.0, -0.0}, {0x0.0000000000001p-1022, 0x0.0000000000001p-1022},
        {0x1p-30, 0x1p-30}, {0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34},
        {0x1p-1, 0x1.d9353d7568af4p-2}, {0x1.cccccccccccccp-1, 0x1.6ebe982d6605cp-1},
        {0x1.ccccccccccccdp-1, 0x1.6ebe982d6605dp-1}, {-0x1.ccccccccccccdp-1, -0x1.6ebe982d6605dp-1},
        {0x1.4p+1, 0x1.f9258260a71c2p-1}, {0x1.30f5c28f5c28fp+4, 0x1p+0},
        {-0x1.311eb851eb852p+4, -0x1p+0}, {0x1.63p+9, 0x1p+0}, {0x1.7e43c8800759cp+996, 0x1p+0},
        {INFINITY, 1.0}, {-INFINITY, -1.0}, {NAN, NAN},
    };
    struct Normals {
        float u_open, u, a, b;
    };
    const Normals normals[] = {
        {0x1p-24f, 0x1p-2f, -0x0p+0f, 0x1.7128acp+2f},
        {0x1.23457p-4f, 0x1.fffffep-1f, 0x1.26513p+1f, -0x1.ce4ff2p-21f},
        {0x1p-1f, 0x1p-1f, -0x1.2d6abep+0f, -0x0p+0f},
        {0x1p+0f, 0x0p+0f, -0x0p+0f, -0x0p+0f},
        {0x1p-24f, 0x1p-3f, 0x1.0508e4p+2f, 0x1.0508e4p+2f},
        {0x1.ff7ceep-1f, 0x1.8p-1f, 0x0p+0f, -0x1.6e7258p-5f},
    };

    for (const SimdPath& k : all_kernels()) {
        SCOPED_TRACE(k.name);
        for (const Rounding& row : roundings) {
            std::int32_t got = 7;
            k.round_scaled(&row.x, row.scale, &got, 1);
            EXPECT_EQ(got, row.want) << std::hexfloat << row.x << " * " << row.scale;
        }
        // Each row alone and all of them together, where the vector paths take whole vectors.
        std::vector<double> x, s, c, t;
        for (const Sines& row : sines) x.push_back(row.x);
        for (const bool together : {false, true}) {
            s = x;
            c.assign(x.size(), 7.0);
            if (together)
                k.sincos(s.data(), c.data(), s.size());
            else
                for (std::size_t i = 0; i < x.size(); ++i) k.sincos(&s[i], &c[i], 1);
            t = x;
            k.sin(t.data(), t.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                EXPECT_TRUE(same_bits(s[i], sines[i].sin)) << std::hexfloat << x[i] << ": " << s[i];
                EXPECT_TRUE(same_bits(c[i], sines[i].cos)) << std::hexfloat << x[i] << ": " << c[i];
                EXPECT_TRUE(same_bits(t[i], sines[i].sin)) << std::hexfloat << x[i] << ": " << t[i];
            }
        }
        t.clear();
        for (const Tangent& row : tangents) t.push_back(row.x);
        k.tanh(t.data(), t.size());
        for (std::size_t i = 0; i < t.size(); ++i)
            EXPECT_TRUE(same_bits(t[i], tangents[i].tanh))
                << std::hexfloat << tangents[i].x << ": " << t[i];
        std::vector<float> a, b;
        for (const Normals& row : normals) {
            a.push_back(row.u_open);
            b.push_back(row.u);
        }
        k.normal_pairs(a.data(), b.data(), a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_TRUE(same_bits(a[i], normals[i].a)) << std::hexfloat << normals[i].u_open;
            EXPECT_TRUE(same_bits(b[i], normals[i].b)) << std::hexfloat << normals[i].u_open;
        }
    }
}

TEST(Draws, BlockOfCountersGivesRandom123sPhiloxWordsOnEveryVectorUnit) {
    for (const SimdPath& path : all_kernels())
        for (std::uint64_t seed : {0ull, 1ull, 0xDEADBEEFCAFEF00Dull}) {
            for (DrawStream stream : {DrawStream::wander_normals, DrawStream::glitch_select}) {
                SCOPED_TRACE(path.name);
                const std::uint64_t first = 0xFFFFFFF0ull;  // crosses into the counter's high word
                const std::size_t count = 137;              // whole batches and a ragged tail
                std::vector<std::uint32_t> w0(count), w1(count), w2(count), w3(count);
                std::uint32_t* const words[4] = {w0.data(), w1.data(), w2.data(), w3.data()};
                path.philox(seed, static_cast<std::uint32_t>(stream), first, count, words);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint64_t c = first + i;
                    const philox4x32_ctr_t ctr = {{static_cast<std::uint32_t>(c),
                                                   static_cast<std::uint32_t>(c >> 32),
                                                   static_cast<std::uint32_t>(stream), 0}};
                    const philox4x32_key_t key = {
                        {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
                    const philox4x32_ctr_t r = philox4x32(ctr, key);
                    EXPECT_EQ(w0[i], r.v[0]);
                    EXPECT_EQ(w1[i], r.v[1]);
                    EXPECT_EQ(w2[i], r.v[2]);
                    EXPECT_EQ(w3[i], r.v[3]);
                    const DrawWords single = draw_words(seed, stream, c);
                    EXPECT_EQ(single[0], r.v[0]);
                    EXPECT_EQ(single[3], r.v[3]);
                }
            }
        }
}

TEST(Draws, UniformRangesAreHalfOpen) {
    EXPECT_EQ(unit_real(0, 0), 0.0);
    EXPECT_LT(unit_real(0xFFFFFFFFu, 0xFFFFFFFFu), 1.0);
    EXPECT_EQ(unit_float(0), 0.0f);
    EXPECT_LT(unit_float(0xFFFFFFFFu), 1.0f);
    EXPECT_GT(unit_float_open_below(0), 0.0f);
    EXPECT_EQ(unit_float_open_below(0xFFFFFFFFu), 1.0f);
    EXPECT_EQ(uniform_below(0, 0, 350), 0u);
    EXPECT_EQ(uniform_below(0xFFFFFFFFu, 0xFFFFFFFFu, 350), 349u);
}

TEST(Wander, NormalsHaveMeanZeroAndUnitSpread) {
    std::vector<float> w(200000);
    wander_normals(5, 0, w);
    double sum = 0, squares = 0;
    for (float v : w) {
        sum += v;
        squares += double{v} * v;
    }
    const double mean = sum / static_cast<double>(w.size());
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(squares / static_cast<double>(w.size()) - mean * mean, 1.0, 0.02);
    // A later stretch made on its own is the same stretch of the same sequence.
    std::vector<float> tail(1001);
    wander_normals(5, 150000, tail);
    for (std::size_t i = 0; i < tail.size(); ++i) ASSERT_EQ(tail[i], w[150000 + i]);
}

TEST(Wander, RunningSumIsTheSequential32BitSumAcrossBlocks) {
    std::vector<float> w(3 * wander_sum_run + 123);
    wander_normals(11, 0, w);
    std::vector<float> expected(w.size());
    float s = 0.0f;
    for (std::size_t n = 0; n < w.size(); ++n) expected[n] = s = (n == 0 ? w[0] : s + w[n]);

    std::vector<float> sums = w;
    RunningSumStats stats;
    std::vector<float> run_sums(4);
    running_sum_in_place(std::span(sums).first(2 * wander_sum_run), stats, true,
                         std::span(run_sums).first(2));
    running_sum_in_place(std::span(sums).subspan(2 * wander_sum_run), stats, false,
                         std::span(run_sums).subspan(2));
    EXPECT_EQ(sums, expected);
    EXPECT_EQ(stats.min, *std::min_element(expected.begin(), expected.end()));
    EXPECT_EQ(stats.max, *std::max_element(expected.begin(), expected.end()));

    double exact_mean = 0;
    for (float v : expected) exact_mean += v;
    exact_mean /= static_cast<double>(expected.size());
    const float mean = wander_mean(run_sums, static_cast<std::int64_t>(expected.size()));
    EXPECT_NEAR(mean, exact_mean, 1e-4 * (1 + std::fabs(exact_mean)));

    // The farthest value of the finished wander touches the amount exactly.
    Wander wander;
    wander.mean = mean;
    wander.divisor = wander_divisor(stats.min, stats.max, mean);
    wander.amount = 0.005f;
    float farthest = 0;
    for (float sum : sums) farthest = std::max(farthest, std::fabs(wander.value(sum)));
    EXPECT_EQ(farthest, 0.005f);
}

// A block makes the running sum again from the carries into its segments: a whole group of
// segments with their chains interleaved, a stretch of a group one segment after another; both
// must give the sequential sum's very values, the first segment of the signal included.
TEST(Wander, GroupsMadeAgainFromTheCarriesAreTheSequentialSum) {
    const std::int64_t segments = 3 * wander_sum_group;
    std::vector<float> expected(static_cast<std::size_t>(segments * wander_segment));
    wander_normals(21, 0, expected);
    for (std::size_t n = 1; n < expected.size(); ++n) expected[n] += expected[n - 1];
    Wander wander;
    wander.carry.assign(static_cast<std::size_t>(segments), 0.0f);
    for (std::int64_t j = 1; j < segments; ++j)
        wander.carry[static_cast<std::size_t>(j)] =
            expected[static_cast<std::size_t>(j * wander_segment - 1)];

    const std::int64_t group = wander_sum_group * wander_segment;
    const std::int64_t stretches[][2] = {
        {0, group}, {group, 2 * group}, {2 * wander_segment, 5 * wander_segment + 300}};
    std::vector<float> rows(static_cast<std::size_t>(wander_sum_group) * wander_sum_row);
    for (const auto& [start, end] : stretches) {
        SCOPED_TRACE(start);
        group_sums(21, wander, start, static_cast<std::size_t>(end - start), rows.data());
        for (std::int64_t n = start; n < end; ++n) {
            const auto g = static_cast<std::size_t>((n - start) / wander_segment);
            ASSERT_EQ(rows[g * wander_sum_row + static_cast<std::size_t>(n % wander_segment)],
                      expected[static_cast<std::size_t>(n)])
                << n;
        }
    }
}

// One sample: its running sum is its mean, so the largest magnitude is 0 and only the 1e-12 keeps
// the wander from 0 / 0.
TEST(Wander, ASingleSampleStaysAtZero) {
    std::vector<float> s(4);
    wander_normals(5, 0, s);
    s.resize(1);
    ASSERT_NE(s[0], 0.0f);
    RunningSumStats stats;
    std::vector<float> run_sums(1);
    running_sum_in_place(s, stats, true, run_sums);
    Wander wander;
    wander.mean = wander_mean(run_sums, 1);
    wander.divisor = wander_divisor(stats.min, stats.max, wander.mean);
    wander.amount = 0.005f;
    EXPECT_EQ(wander.divisor, static_cast<float>(1e-12));
    EXPECT_EQ(wander.value(s[0]), 0.0f);
}

}  // namespace
}  // namespace quorvane
