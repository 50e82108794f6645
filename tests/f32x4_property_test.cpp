// Four-lane floats and the inverse square root over a seeded stream of
// hostile inputs: the fallback below the floor, NaN and overflow as the IEEE
// rules give them, the guard of the inverse square root, and the same bits
// from the same inputs.
#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "hostile.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;
using vesk_test::Hostile;
using vesk_test::isPlusZero;
using vesk_test::callTwice;
using vesk_test::sameBits;
using vesk_test::show;

constexpr int rounds = 4000;

std::string showLanes(F32x4 v) {
    return "(" + show(v[0]) + ", " + show(v[1]) + ", " + show(v[2]) + ", " + show(v[3]) + ")";
}

TEST(F32x4Properties, DotAndNormalize) {
    Hostile in(0x5eed0201);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const F32x4 v = in.lanes();
        const F32x4 u = in.lanes();
        const float vu = callTwice("simdDot4", [](F32x4 a, F32x4 b) { return simdDot4(a, b); }, v, u);
        if (!std::isnan(vu)) { EXPECT_TRUE(sameBits(vu, simdDot4(u, v))); }

        const F32x4 n = callTwice("simdNormalize3", simdNormalize3, v);
        const float d = simdDot4(v, v);
        bool nan_lane = false;
        for (int k = 0; k < 4; ++k) nan_lane = nan_lane || std::isnan(v[k]);
        if (nan_lane) {
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(n[k])) << k;
        } else if (d < 1e-15f) {
            EXPECT_TRUE(sameBits(f32x4(0, 0, 0, 1), n));
        } else if (std::isinf(d)) {
            // Divided by an infinite length: zeros of their sign, NaN for infinite lanes.
            for (int k = 0; k < 4; ++k) {
                if (std::isinf(v[k])) {
                    EXPECT_TRUE(std::isnan(n[k])) << k;
                } else {
                    EXPECT_TRUE(n[k] == 0.0f && std::signbit(n[k]) == std::signbit(v[k])) << k;
                }
            }
        } else {
            EXPECT_NEAR(simdDot4(n, n), 1.0f, 1e-5f);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(std::signbit(n[k]), std::signbit(v[k])) << k;
        }
        if (HasFailure()) ADD_FAILURE() << "v = " << showLanes(v) << ", u = " << showLanes(u);
    }
}

TEST(F32x4Properties, InverseSquareRoot) {
    Hostile in(0x5eed0202);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const double x = in.below(2) ? in.next() : in.uniform(0.0, 100.0);
        const double y = callTwice("cordicInvSqrt", cordicInvSqrt, x);
        if (x <= 0.0 || x == std::numeric_limits<double>::infinity()) {
            EXPECT_TRUE(isPlusZero(y));
        } else if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(y));  // either sign, without wrapping the subtraction
        } else if (std::isnormal(x)) {
            EXPECT_NEAR(y * std::sqrt(x), 1.0, 3.3e-11);
        } else {
            // Subnormal: the start value is far off, but the answer stays a
            // positive finite number.
            EXPECT_TRUE(std::isfinite(y) && y > 0.0);
        }
        if (HasFailure()) ADD_FAILURE() << "x = " << show(x) << ", y = " << show(y);
    }
}

}  // namespace
