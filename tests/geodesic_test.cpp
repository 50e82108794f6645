// Closed-form geodesics and the tangent-vector operations: exact values,
// floors, signed zeros and NaN.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace {

using vesk_geodesic::HomVec4;
using namespace vesk_geodesic;

constexpr double quarter_pi = 0.7853981633974483;
constexpr double half_pi = 1.5707963267948966;
constexpr double pi = 3.141592653589793;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const HomVec4 e_x = HomVec4::init(1, 0, 0, 0);
const HomVec4 e_y = HomVec4::init(0, 1, 0, 0);

void expectNear(HomVec4 expected, HomVec4 actual, double tol) {
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
    EXPECT_NEAR(expected.w, actual.w, tol);
}

bool allNaN(HomVec4 v) { return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z) && std::isnan(v.w); }

TEST(GeodesicExact, ExactValuesAndNoNormalisation) {
    const HomVec4 quarter = geodesicExact(e_x, e_y, half_pi);
    EXPECT_EQ(quarter.x, std::cos(half_pi));  // about 6.1e-17, not 0
    EXPECT_EQ(quarter.y, 1.0);
    const HomVec4 half = geodesicExact(e_x, e_y, pi);
    EXPECT_EQ(half.x, -1.0);
    EXPECT_EQ(half.y, std::sin(pi));
    EXPECT_SAME_BITS(HomVec4::init(0.6, 0, 0, 0.8), geodesicExact(HomVec4::init(0.6, 0, 0, 0.8), e_y, 0.0));
    EXPECT_SAME_BITS(HomVec4::init(2, 0, 0, 0), geodesicExact(HomVec4::init(2, 0, 0, 0), e_y, 0.0));
    EXPECT_NEAR(geodesicExact(e_x, e_x, quarter_pi).norm(), std::sqrt(2.0), 1e-15);
    EXPECT_TRUE(allNaN(geodesicExact(e_x, e_y, nan)));
    EXPECT_TRUE(allNaN(geodesicExact(e_x, e_y, inf)));
}

TEST(GeodesicScaled, SpeedAndFloor) {
    // A unit velocity gives the unit-speed curve bit for bit.
    const HomVec4 unit_v = HomVec4::init(0, 0.6, 0, 0.8);
    ASSERT_EQ(unit_v.norm(), 1.0);
    EXPECT_SAME_BITS(geodesicExact(e_x, unit_v, 0.7), geodesicScaled(e_x, unit_v, 0.7));

    EXPECT_SAME_BITS(HomVec4::init(std::cos(half_pi), 1, 0, 0), geodesicScaled(e_x, HomVec4::init(0, 2, 0, 0), quarter_pi));

    // Below the floor: p itself, off the sphere and for any t.
    const HomVec4 p = HomVec4::init(3, 0, 0, 4);
    for (double t : {5.0, nan, inf}) {
        EXPECT_SAME_BITS(p, geodesicScaled(p, HomVec4::zero(), t));
        EXPECT_SAME_BITS(p, geodesicScaled(p, HomVec4::init(1e-16, 0, 0, 0), t));
    }
    // A speed of exactly 1e-15 is not below the floor: the curve moves.
    const HomVec4 slow = HomVec4::init(0, 1e-15, 0, 0);
    ASSERT_EQ(slow.norm(), 1e-15);
    EXPECT_GT(geodesicScaled(e_x, slow, 1.0).y, 0.0);
    EXPECT_TRUE(allNaN(geodesicScaled(e_x, e_y, nan)));
}

TEST(ExpMap, KnownPoints) {
    EXPECT_SAME_BITS(e_x, expMap(e_x, HomVec4::zero()));
    expectNear(e_y, expMap(e_x, HomVec4::init(0, half_pi, 0, 0)), 1e-15);
    expectNear(HomVec4::init(-1, 0, 0, 0), expMap(e_x, HomVec4::init(0, pi, 0, 0)), 1e-15);
}

TEST(FsDistanceAlongGeodesic, FoldsIntoQuarterTurn) {
    const struct {
        double t, expected;
    } cases[] = {
        {0.0, 0.0},       {quarter_pi, quarter_pi}, {half_pi, half_pi},  {2.356194490192345, quarter_pi},
        {pi, 0.0},        {-quarter_pi, quarter_pi}, {6.283185307179586, 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.expected, fsDistanceAlongGeodesic(c.t), 1e-15) << c.t;
    EXPECT_EQ(fsDistanceAlongGeodesic(pi), 0.0);
    for (double t : {nan, inf, -inf}) EXPECT_TRUE(std::isnan(fsDistanceAlongGeodesic(t))) << t;
}

TEST(OrthogonalVelocity, AxisChoiceAndSignedZeros) {
    const struct {
        HomVec4 p, expected;
    } cases[] = {
        {HomVec4::init(0.6, 0, 0, 0.8), HomVec4::init(-0.0, 1, -0.0, -0.0)},  // y and z tie, y wins
        {HomVec4::init(1, 0, 0, 0), HomVec4::init(-0.0, -0.0, -0.0, 1)},      // w wins a tie of three
        {HomVec4::init(0, 0, 0, 1), HomVec4::init(1, -0.0, -0.0, -0.0)},      // x wins among x, y, z
        {HomVec4::init(0, 0, 0, 0), HomVec4::init(-0.0, -0.0, -0.0, 1)},
    };
    for (const auto& c : cases) EXPECT_SAME_BITS(c.expected, orthogonalVelocity(c.p));

    // Four-way tie: axis w, the shortest candidate.
    const double s = std::sqrt(12.0);
    expectNear(HomVec4::init(-1 / s, -1 / s, -1 / s, 3 / s), orthogonalVelocity(HomVec4::init(0.5, 0.5, 0.5, 0.5)),
               1e-15);

    // Off the sphere the result is unit but not orthogonal: p_k (1 - |p|^2) / |candidate|.
    const HomVec4 p = HomVec4::init(0.1, 0.2, 0.3, 0.9);
    const HomVec4 v = orthogonalVelocity(p);
    const double candidate_norm = HomVec4::init(0.99, -0.02, -0.03, -0.09).norm();
    EXPECT_NEAR(1.0, v.norm(), 1e-15);
    EXPECT_NEAR(0.1 * 0.05 / candidate_norm, p.dot(v), 1e-15);
    EXPECT_GT(v.x, 0.9);

    for (const HomVec4 bad : {HomVec4::init(nan, 0, 0, 1), HomVec4::init(0, 0, 0, nan), HomVec4::init(1, 0, nan, 0)})
        EXPECT_TRUE(allNaN(orthogonalVelocity(bad)));
}

TEST(ParallelTransport, TurnsInThePlaneOfTheCircle) {
    EXPECT_SAME_BITS(HomVec4::init(0, 0, 1, 0), parallelTransport(e_x, e_y, HomVec4::init(0, 0, 1, 0), 1.0471975511965979));
    EXPECT_SAME_BITS(HomVec4::init(1, 2, 3, 4), parallelTransport(e_x, e_y, HomVec4::init(1, 2, 3, 4), 0.0));
    // The velocity itself becomes the circle's velocity at gamma(t).
    expectNear(HomVec4::init(-1, 0, 0, 0), parallelTransport(e_x, e_y, e_y, half_pi), 1e-15);
    expectNear(HomVec4::init(-std::sqrt(3.0) / 2, 0.5, 0, 0), parallelTransport(e_x, e_y, e_y, 1.0471975511965979),
               1e-15);
}

TEST(LogMap, DirectionLengthAndSign) {
    const HomVec4 to_e_y = logMap(e_x, e_y);
    EXPECT_LT(to_e_y.x, 0.0);  // cos(pi/2) is not 0 in doubles
    EXPECT_NEAR(-9.6e-17, to_e_y.x, 1e-18);
    EXPECT_EQ(to_e_y.y, half_pi);
    expectNear(e_y, expMap(e_x, to_e_y), 1e-15);

    const double a = std::acos(0.6);
    const HomVec4 q = HomVec4::init(0.6, 0.8, 0, 0);
    expectNear(HomVec4::init(0, a, 0, 0), logMap(e_x, q), 1e-15);
    expectNear(q, expMap(e_x, logMap(e_x, q)), 1e-15);
    // q keeps its sign: not tangent at p, and exp does not return q.
    expectNear(HomVec4::init(-1.5 * a, a, 0, 0), logMap(e_x, HomVec4::init(-0.6, 0.8, 0, 0)), 1e-15);
}

TEST(LogMap, ZeroVectorBelowTheDistanceFloor) {
    const HomVec4 zero = HomVec4::zero();
    const struct {
        HomVec4 p, q;
    } cases[] = {
        {e_x, e_x},
        {e_x, HomVec4::init(-1, 0, 0, 0)},
        {zero, e_x},
        {e_x, zero},
        {e_x, HomVec4::init(nan, 0, 0, 0)},
        {HomVec4::init(0, nan, 0, 0), e_y},
    };
    for (const auto& c : cases) EXPECT_SAME_BITS(zero, logMap(c.p, c.q));
    // (1, 1, 0, 0) with itself: the cosine ratio is one ulp below 1, so the
    // distance passes the floor and the result is tiny but not zero.
    const HomVec4 diag = HomVec4::init(1, 1, 0, 0);
    const HomVec4 self = logMap(diag, diag);
    EXPECT_GT(self.x, 0.0);
    EXPECT_LT(self.x, 1e-15);
}

}  // namespace
