// PGL4: storage order, action, product, determinant, normalisation, the
// build-time constructor's singularity test and the Newton-Schulz inverse.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_kernel/pgl4_inverse.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

HomVec4 v(double x, double y, double z, double w) { return HomVec4{x, y, z, w}; }

constexpr PGL4 counting() { return PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}); }

TEST(PGL4, StorageIsColumnByColumn) {
    const PGL4 a = counting();
    // Storage is data[col * 4 + row], so get(1, 0) reads data[1] = 2 and get(0, 1) reads data[4] =
    // 5.
    EXPECT_EQ(a.get(1, 0), 2.0);
    EXPECT_EQ(a.get(0, 1), 5.0);
    EXPECT_EQ(a.get(3, 3), 16.0);
    EXPECT_EQ(a.transpose().get(1, 0), 5.0);

    const PGL4 r = PGL4::fromRowMajor({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
    // fromRowMajor transposes into storage: row 0 {1, 2, 3, 4} lands in data[0], data[4], data[8]
    // and data[12].
    const std::array<double, 16> expected = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    EXPECT_EQ(r.data, expected);
    EXPECT_EQ(r.get(0, 1), 2.0);
    // So the rows 1..16 given row by row equal the transpose of 1..16 given in storage order.
    EXPECT_EQ(r.data, a.transpose().data);
}

TEST(PGL4, MovesCarryEveryBit) {
    PGL4 m = counting();
    // Neither value can be checked with ==: -0.0 == 0.0 holds and a NaN equals nothing, so the
    // round trip through two transposes is compared by bits.
    m.data[1] = -0.0;
    m.data[7] = -nan;
    EXPECT_TRUE(vesk_test::sameBits(m, m.transpose().transpose()));  // the NaN's payload too
    // fromRowMajor only moves values, so the -0.0 at row 0, column 0 keeps its sign, unlike the
    // entries of a product in ProductOrder.
    const PGL4 r = PGL4::fromRowMajor({{{-0.0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    EXPECT_SAME_BITS(-0.0, r.data[0]);
}

TEST(PGL4, SetChangesOneEntry) {
    PGL4 m = counting();
    // set(2, 1) writes data[1 * 4 + 2] = data[6]; every other entry must still match a fresh
    // counting().
    m.set(2, 1, 7.5);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(m.data[i], i == 6 ? 7.5 : counting().data[i]) << i;
}

TEST(PGL4, ApplyActsOnColumnVectors) {
    PGL4 shift = PGL4::identity();
    // data[12..14] are rows 0..2 of column 3, the translation column, which apply adds in
    // proportion to w.
    shift.data[12] = 10;
    shift.data[13] = 20;
    shift.data[14] = 30;
    const struct {
        PGL4 m;
        HomVec4 v, expected;
    } cases[] = {
        {PGL4::identity(), {3, 4, 5, 1}, {3, 4, 5, 1}},
        {shift, {1, 2, 3, 1}, {11, 22, 33, 1}},
        {shift, {1, 2, 3, 0}, {1, 2, 3, 0}},  // a direction is not moved
        {PGL4::init({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}), {1, 2, 3, 1}, {2, 4, 6, 2}},  // no division by w
        {PGL4::identity(), {-0.0, 1, 1, 1}, {0.0, 1, 1, 1}},  // sums start at +0.0
        {PGL4::identity(), {1, inf, 0, 0}, {nan, inf, nan, nan}},  // 0 * inf
    };
    // Cases are compared by bits. In the last one, each row of the identity meets the infinite y:
    // x, z and w get a 0 * inf term and become NaN, while row 1 sums to inf.
    for (const auto& c : cases) EXPECT_SAME_BITS(c.expected, c.m.apply(c.v));
}

TEST(PGL4, ProductOrder) {
    PGL4 T = PGL4::identity();
    T.data[12] = 10;
    PGL4 S = PGL4::identity();
    S.data[0] = 2;
    const HomVec4 p{1, 0, 0, 1};
    // T adds 10 to x and S doubles it. T.mul(S) applies S first (1 -> 2 -> 12), S.mul(T) applies T
    // first (1 -> 11 -> 22).
    EXPECT_SAME_BITS(v(12, 0, 0, 1), T.mul(S).apply(p));
    EXPECT_SAME_BITS(v(22, 0, 0, 1), S.mul(T).apply(p));
    EXPECT_SAME_BITS(T.apply(S.apply(p)), T.mul(S).apply(p));
    // -0.0 entries never survive a product.
    EXPECT_SAME_BITS(PGL4::init({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
                   PGL4::identity().mul(pglRotateZ(0.0)));
}

TEST(PGL4, IndexAboveThreeStops) {
    PGL4 m = PGL4::identity();
    // Each out-of-range call must end the process with this message rather than read or write past
    // data.
    EXPECT_DEATH((void)m.get(4, 0), "index out of bounds");
    EXPECT_DEATH((void)m.get(0, 4), "index out of bounds");
    EXPECT_DEATH(m.set(4, 0, 1.0), "index out of bounds");
    EXPECT_DEATH(m.set(1, 7, 1.0), "index out of bounds");
    // In range for col * 4 + row, still outside the matrix.
    EXPECT_DEATH((void)m.get(5, 0), "index out of bounds");
    EXPECT_DEATH(m.set(5, 0, 1.0), "index out of bounds");
}

TEST(PGL4, Constructors) {
    // pglScale puts 2, 3, 4 on the first three diagonal entries and leaves w at 1.
    EXPECT_SAME_BITS(v(2, 3, 4, 1), pglScale(2, 3, 4).apply({1, 1, 1, 1}));
    EXPECT_SAME_BITS(v(11, 22, 33, 1), pglTranslate(10, 20, 30).apply({1, 2, 3, 1}));
    EXPECT_SAME_BITS(v(1, 2, 3, 0), pglTranslate(10, 20, 30).apply({1, 2, 3, 0}));
    // pglRotateZ(0) stores -sin(0) = -0.0 at row 0, column 1. The identity loop below still passes
    // because EXPECT_EQ treats -0.0 as 0.0.
    EXPECT_SAME_BITS(-0.0, pglRotateZ(0.0).get(0, 1));
    for (const PGL4& m : {pglScale(1, 1, 1), pglTranslate(0, 0, 0), pglRotateZ(0.0)})
        for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(m.data[i], PGL4::identity().data[i]);
    // A quarter turn about z sends x to y and y to -x. cos(pi / 2) is not exactly 0 in double,
    // hence the tolerance.
    const HomVec4 q = pglRotateZ(std::numbers::pi / 2).apply({1, 0, 0, 1});
    EXPECT_NEAR(q.x, 0.0, 1e-15);
    EXPECT_NEAR(q.y, 1.0, 1e-15);
    const HomVec4 h = pglRotateZ(std::numbers::pi / 2).apply({0, 1, 0, 1});
    EXPECT_NEAR(h.x, -1.0, 1e-15);
    EXPECT_NEAR(h.y, 0.0, 1e-15);
}

TEST(PGL4, Determinant) {
    const PGL4 small = PGL4::fromRowMajor({{{2, -1, 0, 3}, {1, 4, 2, 0}, {0, 5, -3, 1}, {7, 0, 1, 2}}});
    const PGL4 rows_swapped = PGL4::fromRowMajor({{{1, 4, 2, 0}, {2, -1, 0, 3}, {0, 5, -3, 1}, {7, 0, 1, 2}}});
    const struct {
        PGL4 m;
        double expected;
    } cases[] = {
        {PGL4::identity(), 1},
        {pglScale(2, 3, 4), 24},
        {PGL4::fromRowMajor({{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}}), 120},
        {pglTranslate(10, -20, 3.5), 1},
        {pglScale(-1, 1, 1), -1},
        {PGL4::init({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 0},
        {rows_swapped, -small.det()},
        {small.transpose(), small.det()},
    };
    // Determinants must be exact. The all-ones matrix has rank 1 and must give exactly 0.
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.m.det());
    // small's determinant is nonzero, so the swapped-row and transpose cases cannot pass merely as
    // 0 against -0.
    EXPECT_NE(small.det(), 0.0);
    // For a rotation, cos^2 + sin^2 is 1 only up to rounding.
    EXPECT_NEAR(pglRotateZ(0.7).det(), 1.0, 1e-15);
}

TEST(PGL4, NormalizeDet) {
    // det(diag(2, 3, 4, 1)) = 24. Scaling all four rows by k = 24^(-1/4) multiplies det by k^4 =
    // 1/24.
    const double k = std::pow(24.0, -0.25);
    EXPECT_SAME_BITS(PGL4::init({k * 2, 0, 0, 0, 0, k * 3, 0, 0, 0, 0, k * 4, 0, 0, 0, 0, k}), pglScale(2, 3, 4).normalizeDet());
    EXPECT_NEAR(pglScale(2, 3, 4).normalizeDet().det(), 1.0, 1e-6);

    // The sign of the determinant survives.
    const PGL4 neg = pglScale(-4, 2, 2).normalizeDet();
    EXPECT_SAME_BITS(PGL4::init({-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5}), neg);
    EXPECT_EQ(neg.det(), -1.0);

    // Below the floor, and at determinant +-1, the matrix comes back as it was.
    for (const PGL4& m : {pglScale(0, 1, 1), pglScale(1e-16, 1, 1), pglScale(-0.0, 1, 1), pglScale(-1, 1, 1),
                          pglTranslate(1, 2, 3)})
        EXPECT_SAME_BITS(m, m.normalizeDet());
    // Exactly at the floor is not below it.
    EXPECT_EQ(pglScale(1e-15, 1, 1).normalizeDet().data[5], std::pow(1e-15, -0.25));

    // An overflowing determinant gives the zero matrix, a NaN entry sixteen NaN.
    EXPECT_SAME_BITS(PGL4{}, pglScale(1e200, 1e200, 1).normalizeDet());
    // One NaN on the diagonal makes every entry NaN, the zeros included.
    for (const double e : pglScale(nan, 1, 1).normalizeDet().data) EXPECT_TRUE(std::isnan(e));
}

TEST(PglFromHomogeneous, SingularityTest) {
    const struct {
        RowMajor4 m;
        bool singular;
    } cases[] = {
        {{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}}, false},
        {{{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}}, true},
        {{{{1e-15, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, false},  // |det| at the floor
        {{{{1e-16, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, true},
        {{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, false},  // negative determinant
        {{{{1, 0, 0, inf}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, true},  // det would still be 1
        {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {nan, 0, 0, 1}}}, true},
        {{{{1e75, 0, 0, 0}, {0, 1e75, 0, 0}, {0, 0, 1e75, 0}, {0, 0, 0, 1e75}}}, false},  // det 1e300
        {{{{1e76, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, true},  // beyond the range bound
    };
    // The last two cases bound the entries, not only the determinant. 1e75 on all four diagonal
    // entries passes with det 1e300, while a single 1e76 entry is refused though its det is only
    // 1e76.
    for (const auto& c : cases) EXPECT_EQ(c.singular, isSingularRowMajor(c.m));
}

TEST(PglFromHomogeneous, IsFromRowMajor) {
    // The -0.0 must reach m unchanged; it is compared by bits with the run-time fromRowMajor.
    static constexpr RowMajor4 rows = {{{2, -0.0, 0, 1}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}};
    constexpr PGL4 m = pglFromHomogeneous<rows>();
    EXPECT_SAME_BITS(PGL4::fromRowMajor(rows), m);
    // det of diag(2, 3, 4, 5) is 120, well above the singularity floor.
    EXPECT_EQ(m.det(), 120.0);
}

// How many iterations run: until the residual falls below 1e-12, or all of
// max_iter.
TEST(Inverse, IterationCounts) {
    PGL4 projectors = PGL4::identity();  // what the projector's named check inverts
    // The diagonal becomes 1 + 1e-8. Passing delta 1e-8 again makes newtonSchulz work on 1 + 2e-8.
    for (std::size_t i = 0; i < 4; ++i) projectors.set(i, i, projectors.get(i, i) + 1e-8);
    const struct {
        const char* what;
        PGL4 m;
        double delta;
        std::uint32_t max_iter, iterations;
    } cases[] = {
        {"the named check's diag(2, 3, 4, 1)", pglScale(2, 3, 4), 1e-10, 15, 10},
        {"identity", PGL4::identity(), 0.0, 15, 7},
        {"identity within the projector's budget", PGL4::identity(), 0.0, 8, 7},
        {"the projector's matrix, delta added again", projectors, 1e-8, 8, 7},
        {"translation converges late", pglTranslate(10, 20, 30), 0.0, 40, 26},
        {"translation, cut off", pglTranslate(10, 20, 30), 0.0, 15, 15},
        {"no iterations", pglScale(2, 3, 4), 0.0, 0, 0},
        {"singular never converges", PGL4::init({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 0.0, 15, 15},
        {"zero: NaN residual entries are passed over", PGL4{}, 0.0, 15, 1},
    };
    // Each count is exact, so a change in the stopping test or the start value shows here. The
    // identity needs 7 steps, a translation 26, and a singular matrix uses its whole budget.
    for (const auto& c : cases) EXPECT_EQ(c.iterations, detail::newtonSchulz(c.m, c.delta, c.max_iter).iterations) << c.what;
}

TEST(Inverse, Results) {
    const PGL4 scaled = pglScale(2, 3, 4).inverse(1e-10, 15);
    // delta is added to the diagonal before inverting, hence 1 / (2 + 1e-10) rather than 1/2.
    EXPECT_NEAR(scaled.get(0, 0), 1.0 / (2 + 1e-10), 1e-15);
    EXPECT_NEAR(scaled.get(3, 3), 1.0 / (1 + 1e-10), 1e-15);
    // For a diagonal input, the off-diagonal zeros stay exactly zero through every step.
    EXPECT_EQ(scaled.get(0, 1), 0.0);

    // The iterate ends one ulp below 1, not on 1; 0.9999999999999999 is that double.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(PGL4::identity().inverse(0.0, 15).get(i, i), 0.9999999999999999);

    // Translation is ill-conditioned for this iteration: the fifteenth
    // iterate is far from the inverse.
    EXPECT_NEAR(pglTranslate(10, 20, 30).inverse(0.0, 40).get(0, 3), -10.0, 1e-9);
    // Row 0, column 3 is the inverse translation. With 40 steps it reaches -10; with 15 it is
    // still near -0.17.
    EXPECT_NEAR(pglTranslate(10, 20, 30).inverse(0.0, 15).get(0, 3), -0.17, 0.01);

    // No iterations: the start value m^T / |m|_F^2.
    EXPECT_SAME_BITS(PGL4::init({2.0 / 30, 0, 0, 0, 0, 3.0 / 30, 0, 0, 0, 0, 4.0 / 30, 0, 0, 0, 0, 1.0 / 30}),
                     pglScale(2, 3, 4).inverse(0.0, 0));

    // Singular: tends to the pseudo-inverse.
    const PGL4 singular = PGL4::init({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}).inverse(0.0, 15);
    // For diag(1, 1, 1, 0), the zero entry tends to 0 and the other diagonal entries to 1.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(singular.get(i, i), i < 3 ? 1.0 : 0.0, 1e-15);

    // Zero, or a NaN: sixteen NaN.
    for (const PGL4& m : {PGL4{}.inverse(0.0, 15), PGL4{}.inverse(0.0, 0), PGL4::identity().inverse(nan, 3)})
        for (const double e : m.data) EXPECT_TRUE(std::isnan(e));
}

}  // namespace
