// Homogeneous vectors, projective equality, the Fubini-Study distance and the
// s <-> w conversions over a seeded stream of hostile inputs: every answer is
// the defined one, and the same inputs give the same bits.
#include <array>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "hostile.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;
using vesk_test::allNaN;
using vesk_test::anyNaN;
using vesk_test::Hostile;
using vesk_test::isPlusZero;
using vesk_test::callTwice;
using vesk_test::sameBits;
using vesk_test::show;

// The number of inputs per test. Each loop also stops at its first failing input, so one fault
// gives one report.
constexpr int rounds = 4000;

// Negating every coordinate gives another representative of the same projective point.
HomVec4 negated(HomVec4 v) { return HomVec4::init(-v.x, -v.y, -v.z, -v.w); }

TEST(VectorProperties, Normalize) {
    Hostile in(0x5eed0001);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 v = in.vec();
        const HomVec4 n = callTwice("normalize", [](HomVec4 a) { return a.normalize(); }, v);
        const double norm = v.norm();
        const std::array<double, 4> comp = {v.x, v.y, v.z, v.w}, out = {n.x, n.y, n.z, n.w};
        // The branch order matters: a vector with a NaN has a NaN norm, which fails both
        // comparisons below and would otherwise fall into the last branch.
        if (anyNaN(v)) {
            EXPECT_TRUE(allNaN(n));
        } else if (norm < 1e-15) {
            // A vector with norm below 1e-15 maps exactly to (0, 0, 0, 1), with every bit
            // compared.
            EXPECT_TRUE(sameBits(HomVec4::init(0, 0, 0, 1), n));
        } else if (std::isinf(norm)) {
            // Finite lanes divide to zeros of their own sign, infinite ones to NaN.
            for (std::size_t k = 0; k < 4; ++k) {
                if (std::isinf(comp[k]))
                    EXPECT_TRUE(std::isnan(out[k]));
                else
                    EXPECT_TRUE(out[k] == 0.0 && std::signbit(out[k]) == std::signbit(comp[k]));
            }
        } else {
            EXPECT_NEAR(n.norm(), 1.0, 1e-15);
            // Each lane keeps its sign, zeros included, since signbit tells +0 and -0 apart.
            for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(std::signbit(out[k]), std::signbit(comp[k]));
        }
        // The input is named after the checks so a failure can be reproduced. The loop condition
        // then ends the test.
        if (HasFailure()) ADD_FAILURE() << "normalize of " << show(v) << " gave " << show(n);
    }
}

TEST(VectorProperties, Cartesian3) {
    Hostile in(0x5eed0002);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        HomVec4 v = in.vec();
        if (in.below(3) == 0) v.w = in.uniform(-2e-6, 2e-6);  // near the chart's edge
        const auto c = callTwice("cartesian3", [](HomVec4 a) { return a.cartesian3(); }, v);
        const std::array<double, 3> comp = {v.x, v.y, v.z};
        const bool all_nan = std::isnan(c[0]) && std::isnan(c[1]) && std::isnan(c[2]);
        // Within W_EPS of zero, only the zero vector (all +0) and the NaN case are fixed; other
        // results there are not checked. An infinite w has no rule.
        if (std::fabs(v.w) < W_EPS) {
            if (v.norm() < 1e-15) {
                for (double e : c) EXPECT_TRUE(isPlusZero(e));
            } else if (anyNaN(v)) {
                EXPECT_TRUE(all_nan);
            }
        } else if (std::isnan(v.w)) {
            EXPECT_TRUE(all_nan);
        } else if (std::isfinite(v.w)) {
            // A NaN among x, y, z shows in its own place only.
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(std::isnan(c[k]), std::isnan(comp[k]));
        }
        if (HasFailure()) ADD_FAILURE() << "cartesian3 of " << show(v);
    }
}

TEST(VectorProperties, DotIsSymmetric) {
    Hostile in(0x5eed0003);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 a = in.vec(), b = in.vec();
        const double ab = callTwice("dot", [](HomVec4 p, HomVec4 q) { return p.dot(q); }, a, b);
        const double ba = b.dot(a);
        // NaN payloads and signs may differ between the two orders, so for a NaN only its NaN-ness
        // is compared.
        if (std::isnan(ab))
            EXPECT_TRUE(std::isnan(ba));
        else
            EXPECT_TRUE(sameBits(ab, ba));
        if (HasFailure()) ADD_FAILURE() << show(a) << " . " << show(b);
    }
}

TEST(VectorProperties, ProjectiveEquality) {
    Hostile in(0x5eed0004);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 a = in.vec();
        // Half the time b lies on a's line, so that true answers occur.
        const HomVec4 b = in.below(2) ? in.vec() : HomVec4::init(-3 * a.x, -3 * a.y, -3 * a.z, -3 * a.w);
        // The tolerance is 1e-8, zero, or a hostile value that may be negative, infinite or NaN.
        const double tols[] = {1e-8, 0.0, in.next()};
        const double tol = tols[in.below(3)];
        const bool same = callTwice("isSamePoint", [](HomVec4 p, HomVec4 q, double t) { return p.isSamePoint(q, t); },
                                   a, b, tol);
        const bool antipodal = callTwice(
            "isAntipodalTo", [](HomVec4 p, HomVec4 q, double t) { return p.isAntipodalTo(q, t); }, a, b, tol);
        // Whatever the inputs, isAntipodalTo must agree with isSamePoint, and the answer must not
        // change when the arguments are swapped or b is negated.
        EXPECT_EQ(antipodal, same);
        EXPECT_EQ(b.isSamePoint(a, tol), same);
        EXPECT_EQ(a.isSamePoint(negated(b), tol), same);
        // A NaN anywhere, or a vector whose norm is below tol, must never compare equal.
        if (anyNaN(a) || anyNaN(b) || std::isnan(tol) || a.norm() < tol || b.norm() < tol) { EXPECT_FALSE(same); }
        if (HasFailure()) ADD_FAILURE() << show(a) << " vs " << show(b) << " at tol " << show(tol);
    }
}

TEST(VectorProperties, PickBestCard) {
    Hostile in(0x5eed0005);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 v = in.vec();
        const AffineCard card = callTwice("pickBestCard", [](HomVec4 a) { return a.pickBestCard(); }, v);
        const auto k = static_cast<std::size_t>(card);
        ASSERT_LE(k, 3u);
        if (!anyNaN(v)) {
            // In tie order w, x, y, z: every earlier coordinate is strictly
            // smaller, no later one is larger.
            const std::array<double, 4> mag = {std::fabs(v.w), std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
            for (std::size_t j = 0; j < 4; ++j) {
                if (j < k) { EXPECT_LT(mag[j], mag[k]); }
                if (j > k) { EXPECT_LE(mag[j], mag[k]); }
            }
        }
        if (HasFailure()) ADD_FAILURE() << "pickBestCard of " << show(v);
    }
}

TEST(VectorProperties, FsDistance) {
    Hostile in(0x5eed0006);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 a = in.vec();
        // When below(4) gives 0, b is a itself, so the distance from a point to itself is
        // exercised.
        const HomVec4 b = in.below(4) ? in.vec() : a;
        const double d = callTwice("fsDistance", fsDistance, a, b);
        EXPECT_FALSE(std::isnan(d));
        EXPECT_GE(d, 0.0);
        // The distance always lies in [0, π/2] and is the same by bits when the arguments are
        // swapped.
        EXPECT_LE(d, std::numbers::pi / 2);
        EXPECT_TRUE(sameBits(d, fsDistance(b, a)));
        EXPECT_TRUE(sameBits(d, fsDistance(a, negated(b))));  // the sign names no other point
        // Degenerate inputs give exactly +0, not NaN.
        if (a.norm() < 1e-15 || b.norm() < 1e-15 || anyNaN(a) || anyNaN(b)) { EXPECT_TRUE(isPlusZero(d)); }
        if (HasFailure()) ADD_FAILURE() << "fsDistance of " << show(a) << " and " << show(b) << " = " << show(d);
    }
}

TEST(VectorProperties, SurfaceDistanceConversions) {
    Hostile in(0x5eed0007);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const double s = in.next(), W = in.next();
        // When below(4) gives 0, R is a value in [1, 1e7), so ordinary radii appear among the
        // hostile ones.
        const double R = in.below(4) ? in.next() : in.uniform(1.0, 1e7);
        const double w = callTwice("wFromDistance", wFromDistance, s, R);
        const double back = callTwice("sFromW", sFromW, W, R);
        if (R == 0.0) { EXPECT_TRUE(std::isnan(w)); }
        // Where 2R itself overflows, (2R) acos(1) is inf * 0 = NaN; the rules
        // below are those of a radius whose diameter is finite.
        if (std::isfinite(2.0 * R)) {
            // Clamped to [-1, 1], a NaN acting as 1.
            if (std::isnan(W) || W >= 1.0) { EXPECT_TRUE(sameBits(back, sFromW(1.0, R))); }
            if (W <= -1.0) { EXPECT_TRUE(sameBits(back, sFromW(-1.0, R))); }
            // For positive R, the result lies in [0, 2πR]; for R = 1 that is at most about 6.283.
            if (R > 0.0) {
                EXPECT_GE(back, 0.0);
                EXPECT_LE(back, (2.0 * R) * std::numbers::pi);
            }
        }
        if (HasFailure()) ADD_FAILURE() << "s " << show(s) << ", W " << show(W) << ", R " << show(R);
    }
}

}  // namespace
