// Four-lane floats and the magic-constant inverse square root.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;

TEST(F32x4, Normalize) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        F32x4 v;
        std::array<float, 4> expected;
    } cases[] = {
        {f32x4(3, 0, 0, 4), {0.6f, 0, 0, 0.8f}},  // lane 3 counts in the length
        {f32x4(1, 1, 1, 1), {0.5f, 0.5f, 0.5f, 0.5f}},
        {f32x4(0, 0, 0, 2), {0, 0, 0, 1}},  // by division
        {f32x4(0, 0, 0, 0), {0, 0, 0, 1}},  // by the fallback
        {f32x4(3.2e-8f, 0, 0, 0), {1, 0, 0, 0}},  // squared length ~1.02e-15
        {f32x4(3.1e-8f, 0, 0, 0), {0, 0, 0, 1}},  // squared length ~9.6e-16
        {f32x4(2e19f, 1, 0, 0), {0, 0, 0, 0}},  // the squared length overflows to inf
        {f32x4(1, nan, 0, 0), {nan, nan, nan, nan}},
    };
    for (const auto& c : cases) {
        const F32x4 n = simdNormalize3(c.v);
        for (int i = 0; i < 4; ++i) {
            const float e = c.expected[static_cast<std::size_t>(i)];
            if (std::isnan(e))
                EXPECT_TRUE(std::isnan(n[i])) << i;
            else
                EXPECT_EQ(e, n[i]) << i;
        }
    }
    const F32x4 n = simdNormalize3(f32x4(3, 0, 0, 4));
    EXPECT_EQ(simdDot4(n, n), 1.0f);
}

TEST(F32x4, DotSumsInLaneOrder) {
    EXPECT_EQ(simdDot4(f32x4(1, 0, 0, 0), f32x4(1, 0, 0, 0)), 1.0f);
    // ((1e8 + 1) - 1e8) + 1 is 1 in sequence; a pairwise tree would give 0.
    EXPECT_EQ(simdDot4(f32x4(1e8f, 1, -1e8f, 1), f32x4(1, 1, 1, 1)), 1.0f);
    const F32x4 v = f32x4(1, 2, 3, 4);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 4.0f);
}

TEST(CordicInvSqrt, Values) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, expected;
    } cases[] = {
        {4.0, 0.49999999998618955}, {1.0, 0.9999999999723791}, {9.0, 0.33333333333142373},
        // Ordinary inputs, whose last bits show the order of the three steps.
        {2.0, 0.70710678118653825}, {0.37, 1.6439898730369376}, {123.456, 0.090000288001350667},
        {1e10, 9.9999999998753091e-06}, {1e-300, 9.9999999997254147e+149},
        {0.0, 0.0},  {-0.0, 0.0},  {-1.0, 0.0},  {-inf, 0.0},
        {inf, 0.0},  // the limit of 1/sqrt(x), not the -inf the raw steps give
    };
    for (const auto& c : cases) EXPECT_SAME_BITS(c.expected, cordicInvSqrt(c.x)) << c.x;

    // NaN of either sign comes back NaN; the negative one must not wrap the
    // unsigned subtraction.
    EXPECT_TRUE(std::isnan(cordicInvSqrt(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(cordicInvSqrt(-std::numeric_limits<double>::quiet_NaN())));

    for (const double x : {1e-300, 0.37, 2.0, 1e10, 1e300})
        EXPECT_NEAR(1.0, cordicInvSqrt(x) * std::sqrt(x), 4e-11) << x;
}

}  // namespace
