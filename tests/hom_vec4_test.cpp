// HomVec4, projective equality, affine charts, the Fubini-Study distance and
// the s <-> w conversions, bit for bit where the values are exact.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;

constexpr double inf = std::numeric_limits<double>::infinity();
// One quiet NaN is shared by every case below, both in the inputs and in the expected outputs that
// carry NaN.
const double nan = std::nan("");

// A short forwarder to HomVec4::init, so each case-table row fits on one line.
HomVec4 v(double x, double y, double z, double w) { return HomVec4::init(x, y, z, w); }

TEST(HomVec4, Constructors) {
    EXPECT_SAME_BITS(v(3, 4, 5, 1), HomVec4::fromCartesian(3, 4, 5)) << "fromCartesian";
    EXPECT_SAME_BITS(v(0, 0, 0, 0), HomVec4::zero()) << "zero";
    // The zero vector must hold +0 lanes, because the bit-for-bit checks elsewhere tell -0 from
    // +0.
    EXPECT_FALSE(std::signbit(HomVec4::zero().x));
    // The assertion requires dot to be usable in a constant expression; otherwise the file does
    // not compile.
    static_assert(HomVec4::init(1, 2, 3, 4).dot(HomVec4::init(1, 0, 0, 0)) == 1.0);
}

TEST(HomVec4, Normalize) {
    const struct {
        HomVec4 in, out;
        const char* what;
    } cases[] = {
        {v(3, 0, 0, 4), v(0.6, 0, 0, 0.8), "3-4-5"},
        {v(0, 0, 0, 0), v(0, 0, 0, 1), "zero takes the fallback"},
        {v(1e-16, 0, 0, 0), v(0, 0, 0, 1), "below the floor"},
        {v(1e-15, 0, 0, 0), v(1, 0, 0, 0), "at the floor is not below it"},
        {v(0, 0, 0, -2), v(0, 0, 0, -1), "no sign is chosen"},
        {v(1e200, 0, 0, 0), v(0, 0, 0, 0), "norm overflows to infinity"},
        {v(nan, 1, 2, 3), v(nan, nan, nan, nan), "NaN spreads"},
        {v(inf, 1, 0, 0), v(nan, 0, 0, 0), "infinite lane becomes NaN"},
    };
    // Every lane is compared by bits, so a stray -0 or a different NaN fails. The floor is strict:
    // 1e-16 takes the (0,0,0,1) fallback, while 1e-15 still normalises. For (inf,1,0,0) the norm
    // is inf, so inf/inf gives NaN and 1/inf gives 0.
    for (const auto& c : cases) EXPECT_SAME_BITS(c.out, c.in.normalize()) << c.what;
    // The 3-4-5 result must come back to a norm of exactly 1.0, not merely close to it.
    EXPECT_EQ(v(3, 0, 0, 4).normalize().norm(), 1.0);
}

TEST(HomVec4, NormAndDot) {
    EXPECT_EQ(v(3, 0, 0, 4).norm(), 5.0);
    // 2e154 squared is about 4e308, past the largest double, so the norm is expected to overflow
    // to infinity.
    EXPECT_EQ(v(2e154, 0, 0, 0).norm(), inf);
    const HomVec4 a = v(0.1, 0.2, 0.3, 0.4), b = v(-3, 1e-3, 7, 0.25);
    EXPECT_SAME_BITS(a.dot(b), b.dot(a));
    // This pins the summation order: x first, then left to right. A reordered sum could differ in
    // the last bit.
    EXPECT_EQ(a.dot(b), ((0.1 * -3 + 0.2 * 1e-3) + 0.3 * 7) + 0.4 * 0.25);
    EXPECT_EQ(v(1, 0, 0, 0).dot(v(0, 1, 0, 0)), 0.0);
    // Starts from the first product: -0 * 1 summed with -0 products stays -0.
    EXPECT_TRUE(std::signbit(v(-0.0, -0.0, -0.0, -0.0).dot(v(1, 1, 1, 1))));
}

TEST(HomVec4, Cartesian3) {
    using A = std::array<double, 3>;
    // When w is exactly 1e-6 the lanes are still divided by w. At w = 1e-7 the vector is treated
    // as a direction and scaled by sqrt(25 + 1e-14), so the lanes land just under 0.6 and 0.8.
    const struct {
        HomVec4 in;
        A out;
        const char* what;
    } cases[] = {
        {v(3, 4, 5, 1), A{3, 4, 5}, "affine"},
        {v(2, 4, 6, 2), A{1, 2, 3}, "divides by w"},
        {v(1, 0, 0, 0), A{1, 0, 0}, "direction at infinity"},
        {v(3, 0, 4, 0), A{0.6, 0, 0.8}, "direction divided by the norm"},
        {v(0, 0, 0, 0), A{0, 0, 0}, "zero"},
        {v(3, 0, 4, 1e-7), A{0.5999999999999999, 0, 0.7999999999999998}, "four-component norm"},
        {v(1, 2, 3, 1e-6), A{1000000, 2000000, 3000000}, "|w| equal to W_EPS divides by w"},
        {v(1, 2, 3, nan), A{nan, nan, nan}, "NaN w"},
        {v(nan, 2, 4, 2), A{nan, 1, 2}, "NaN x with an ordinary w"},
        {v(nan, 2, 4, 0), A{nan, nan, nan}, "NaN at infinity"},
    };
    for (const auto& c : cases) {
        const A got = c.in.cartesian3();
        // The casts keep std::array indexing in size_t. Each lane is compared by bits, so NaN and
        // signed zeros count.
        for (int i = 0; i < 3; ++i) EXPECT_SAME_BITS(c.out[static_cast<std::size_t>(i)], got[static_cast<std::size_t>(i)]) << c.what;
    }
}

TEST(ProjectiveEquality, SamePointAndAntipodal) {
    const struct {
        HomVec4 a, b;
        // tol acts both as a length floor and as a tolerance. 5e-9 fails even against itself, and
        // a NaN anywhere, including in tol, gives false.
        double tol;
        bool same;
        const char* what;
    } cases[] = {
        {v(1, 0, 0, 0), v(-1, 0, 0, 0), 1e-8, true, "negative"},
        {v(1, 2, 3, 4), v(2, 4, 6, 8), 1e-8, true, "multiple"},
        {v(1, 2, 3, 4), v(-1, -2, -3, -4), 1e-8, true, "antipode"},
        {v(1, 2, 3, 4), v(1, 2, 3, 5), 1e-8, false, "different point"},
        {v(1e-8, 0, 0, 0), v(1, 0, 0, 0), 1e-8, true, "norm equal to tol"},
        {v(5e-9, 0, 0, 0), v(5e-9, 0, 0, 0), 1e-8, false, "below tol, not even itself"},
        {v(0, 0, 0, 0), v(0, 0, 0, 0), 1e-8, false, "zero vector"},
        {v(1, 0, 0, 0), v(1, 0, 0, 0), 0.0, false, "tol 0: 1 > 1 is false"},
        {v(nan, 0, 0, 0), v(1, 0, 0, 0), 1e-8, false, "NaN in a"},
        {v(1, 0, 0, 0), v(1, nan, 0, 0), 1e-8, false, "NaN in b"},
        {v(1, 0, 0, 0), v(1, 0, 0, 0), nan, false, "NaN tol"},
    };
    // Each case must hold in both argument orders, and isAntipodalTo must agree with isSamePoint,
    // since v and -v name the same projective point.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.isSamePoint(c.b, c.tol), c.same) << c.what;
        EXPECT_EQ(c.b.isSamePoint(c.a, c.tol), c.same) << c.what << " (swapped)";
        EXPECT_EQ(c.a.isAntipodalTo(c.b, c.tol), c.same) << c.what << " (antipodal)";
    }
    // A vector counts as antipodal to itself, because the projective test cannot tell v from -v.
    EXPECT_TRUE(v(1, 2, 3, 4).isAntipodalTo(v(1, 2, 3, 4), 1e-8));
}

TEST(ProjectiveEquality, PickBestCard) {
    const struct {
        HomVec4 in;
        AffineCard card;
    } cases[] = {
        {v(1, 2, 3, 4), AffineCard::UW},     {v(5, 1, 1, 1), AffineCard::UX},
        {v(1, 6, 1, 1), AffineCard::UY},     {v(1, 1, 7, 1), AffineCard::UZ},
        {v(1, 1, 1, 1), AffineCard::UW},     {v(0, 0, 0, 0), AffineCard::UW},
        {v(2, 2, 1, 1), AffineCard::UX},     {v(-5, 1, 1, 1), AffineCard::UX},
        {v(0, 3, 3, 0), AffineCard::UY},     {v(nan, nan, nan, nan), AffineCard::UZ},
        {v(1, nan, 0, 5), AffineCard::UZ},   {v(1, 2, 3, nan), AffineCard::UZ},
        {v(nan, 3, 2, 1), AffineCard::UY},   {v(9, 1, 2, nan), AffineCard::UX},
    };
    // All-equal and zero vectors pick UW, while ties among x, y and z go to the first of them. The
    // NaN rows pin how the comparisons treat NaN lanes.
    for (const auto& c : cases)
        EXPECT_EQ(c.in.pickBestCard(), c.card) << c.in.x << " " << c.in.y << " " << c.in.z << " " << c.in.w;
    // AffineCard must fit in a single byte.
    static_assert(sizeof(AffineCard) == 1);
}

TEST(FubiniStudy, Distances) {
    const struct {
        HomVec4 a, b;
        double d;
        const char* what;
    } cases[] = {
        {v(1, 0, 0, 0), v(1, 0, 0, 0), 0.0, "same"},
        {v(1, 0, 0, 0), v(0, 1, 0, 0), 1.5707963267948966, "orthogonal"},
        {v(1, 0, 0, 0), v(-1, 0, 0, 0), 0.0, "antipodes"},
        {v(1, 2, 3, 4), v(-2, -4, -6, -8), 0.0, "scaled antipode"},
        {v(1, 0, 0, 1).normalize(), v(-1, 0, 0, -1).normalize(), 0.0, "normalised pair: ratio exactly 1"},
        {v(1, 1, 1, 0), v(1, 1, 1, 0), 0.0, "ratio above 1 is clamped"},
        {v(1, 1, 0, 0), v(1, 1, 0, 0), std::acos(0.9999999999999998), "no special case for equal arguments"},
        {v(0, 0, 0, 0), v(nan, 1, 2, 3), 0.0, "zero vector"},
        {v(1e-15, 0, 0, 0), v(0, 1, 0, 0), 1.5707963267948966, "at the floor"},
        {v(nan, 0, 0, 0), v(0, 1, 0, 0), 0.0, "NaN ratio clamps to 1"},
        {v(1e200, 0, 0, 0), v(1, 0, 0, 0), 1.5707963267948966, "overflowed norm"},
    };
    // Each distance is checked with the arguments swapped, bit for bit, so the result must be
    // symmetric.
    for (const auto& c : cases) {
        EXPECT_SAME_BITS(c.d, fsDistance(c.a, c.b)) << c.what;
        EXPECT_SAME_BITS(c.d, fsDistance(c.b, c.a)) << c.what;
    }
    // For (1,1,0,0) with itself the cosine ratio rounds to one ulp below 1, and acos near 1
    // magnifies that to about 2.1e-8 rather than zero.
    EXPECT_GT(fsDistance(v(1, 1, 0, 0), v(1, 1, 0, 0)), 2e-8);
}

TEST(SurfaceDistance, Conversions) {
    // R is in metres, and the static_assert pins R_ULMORA_KM times 1000.
    constexpr double R = R_ULMORA_KM * 1000.0;
    static_assert(R == 5838400.0);
    EXPECT_EQ(wFromDistance(0, R), 1.0);
    // A zero radius gives NaN, whether s is zero or not.
    EXPECT_TRUE(std::isnan(wFromDistance(1, 0)));
    EXPECT_TRUE(std::isnan(wFromDistance(0, 0)));
    // The cases fit s = 2R·acos(w) with w clamped to [-1, 1]: w above 1 and NaN give 0, and w = -3
    // gives 2R·acos(-1).
    EXPECT_EQ(sFromW(1.5, R), 0.0);
    EXPECT_EQ(sFromW(-3, R), (2.0 * R) * std::acos(-1.0));
    EXPECT_EQ(sFromW(nan, R), 0.0);
    const double W = wFromDistance(1000, R);
    // 1000 m is about 8.6e-5 of 2R, so w falls only about 3.7e-9 below 1.
    EXPECT_NEAR(W, 1.0, 4e-9);
    // Because w sits so close to 1, acos loses digits, and the round trip only recovers s to
    // within 1e-4 m.
    EXPECT_NEAR(sFromW(W, R), 1000.0, 1e-4);
    EXPECT_NEAR(sFromW(wFromDistance(-1000, R), R), 1000.0, 1e-4);  // a negative s comes back as -s
}

}  // namespace
