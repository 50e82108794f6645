// The constexpr operations of the kernel and of the integrator give the same
// bits while the program is built as while it runs. Each result is evaluated
// as a constant and checked at build time against a plain transcription of
// its formula (and against known values); at run time the same operation on
// the same inputs, hidden from the optimiser, must give the same bits.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "reference.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using vesk_geodesic::GeodesicState;
using vesk_kernel::HomVec4;
using vesk_kernel::PGL4;

constexpr bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

constexpr bool same(HomVec4 a, HomVec4 b) { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && same(a.w, b.w); }

constexpr bool same(const PGL4& a, const PGL4& b) {
    for (std::size_t i = 0; i < 16; ++i)
        if (!same(a.data[i], b.data[i])) return false;
    return true;
}

constexpr bool same(const GeodesicState& a, const GeodesicState& b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (!same(a.q[i], b.q[i]) || !same(a.v[i], b.v[i])) return false;
    return true;
}

// Signed zeros, a subnormal, large and small magnitudes and values whose
// products round: finite throughout, since an overflow or a NaN is not a
// constant.
constexpr PGL4 kA = PGL4::init({0.1, -0.0, 3e-310, 1e70, -2.5, 1.0 / 3.0, 7e-5, 0.7, 12345.678, -1e-70, 2.0 / 3.0,
                                -0.0, 5e-324, 0.3, -9.75, 1.0 / 7.0});
constexpr PGL4 kB = PGL4::init({-0.0, 0.2, -1.0 / 9.0, 4.5, 1e-3, -0.0, 3.25, -6e-8, 0.9, 1e-150, -0.4, 2.0, -0.0,
                                -0.0, -0.0, 1.1});
constexpr HomVec4 kV = HomVec4::init(-0.0, 0.3, 1e-200, -7.0);
constexpr HomVec4 kU = HomVec4::init(1.0 / 3.0, -0.0, 2.5e-170, 0.1);
constexpr HomVec4 kNegZero = HomVec4::init(-0.0, -0.0, -0.0, -0.0);

// The results as constants.
constexpr HomVec4 kApply = kA.apply(kV);
constexpr PGL4 kMul = kA.mul(kB);
constexpr PGL4 kTranspose = kA.transpose();
constexpr double kDet = kA.det();
constexpr double kDetB = kB.det();
constexpr double kDot = kV.dot(kU);

static_assert(same(kApply, vesk_ref::apply(kA, kV)));
static_assert(same(kMul, vesk_ref::mul(kA, kB)));
static_assert(same(kB.mul(kA), vesk_ref::mul(kB, kA)));
static_assert(same(kDet, vesk_ref::det(kA)));
static_assert(same(kDetB, vesk_ref::det(kB)));
static_assert(same(kDot, vesk_ref::dot(kV, kU)));
static_assert(same(kU.dot(kV), vesk_ref::dot(kU, kV)));
static_assert(same(kTranspose, vesk_ref::transpose(kA)));
static_assert(same(kTranspose.transpose(), kA));
static_assert(same(kTranspose.data[1], kA.data[4]) && same(kTranspose.data[14], kA.data[11]));

// Known values: sums of a matrix start from +0.0, those of a dot product from
// the first product; the determinant of diag(2, 3, 4, 5) is exactly 120.
static_assert(same(PGL4::identity().apply(HomVec4::init(-0.0, 1, 1, 1)).x, 0.0));
static_assert(same(PGL4::identity().apply(kNegZero), HomVec4::zero()));
static_assert(same(kNegZero.dot(HomVec4::init(1, 1, 1, 1)), -0.0));
static_assert(same(PGL4::init({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}).det(), 120.0));
static_assert(same(PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).transpose().data[1], 5.0));

// The integrator's state operations, and one step of free motion from
// (1, 0, 0, 0) with velocity (0, 1, 0, 0) and h = 0.01, whose exact result is
// known.
constexpr GeodesicState kS = GeodesicState::init({1.0 / 3.0, -0.0, 2e-310, 0.5}, {-0.0, 0.25, 1.0 / 7.0, -3e-5});
constexpr GeodesicState kT = GeodesicState::init({-0.0, -0.0, 1e-310, 0.1}, {-0.0, 0.75, -1e-9, 4.0});
constexpr GeodesicState kAdd = vesk_geodesic::addState(kS, kT);
constexpr GeodesicState kScale = vesk_geodesic::scaleState(kS, 0.1);
constexpr GeodesicState kRhs = vesk_geodesic::freeGeodesicRhs(0.0, kS);
constexpr GeodesicState kUnit = GeodesicState::init({1, 0, 0, 0}, {0, 1, 0, 0});
constexpr GeodesicState kStep = vesk_geodesic::detail::rk4StepWith(vesk_geodesic::freeGeodesicRhs, 0.0, kUnit, 0.01);

static_assert(same(kAdd, vesk_ref::addState(kS, kT)));
static_assert(same(kAdd.q[1], -0.0) && same(kAdd.v[0], -0.0));
static_assert(same(kScale, vesk_ref::scaleState(kS, 0.1)));
static_assert(same(kRhs, vesk_ref::freeGeodesicRhs(0.0, kS)));
static_assert(same(kStep, GeodesicState::init({0.9999500004166458, 0.00999983333333328, 0, 0},
                                              {-0.009999833327084375, 0.99995000041675, 0, 0})));

// A copy of v that the optimiser cannot see through, so that the operation
// runs on the machine.
template <class T>
T hidden(T v) {
    asm volatile("" : : "r"(&v) : "memory");
    return v;
}

TEST(ConstexprLanes, MatrixOperationsGiveTheBuildTimeBits) {
    const PGL4 a = hidden(kA), b = hidden(kB);
    EXPECT_SAME_BITS(kApply, a.apply(hidden(kV)));
    EXPECT_SAME_BITS(kMul, a.mul(b));
    EXPECT_SAME_BITS(kTranspose, a.transpose());
    EXPECT_SAME_BITS(kDet, a.det());
    EXPECT_SAME_BITS(kDetB, b.det());
    EXPECT_SAME_BITS(HomVec4::zero(), hidden(PGL4::identity()).apply(hidden(kNegZero)));
}

TEST(ConstexprLanes, VectorAndStateOperationsGiveTheBuildTimeBits) {
    EXPECT_SAME_BITS(kDot, hidden(kV).dot(hidden(kU)));
    EXPECT_SAME_BITS(-0.0, hidden(kNegZero).dot(hidden(HomVec4::init(1, 1, 1, 1))));
    const GeodesicState s = hidden(kS);
    EXPECT_SAME_BITS(kAdd, vesk_geodesic::addState(s, hidden(kT)));
    EXPECT_SAME_BITS(kScale, vesk_geodesic::scaleState(s, hidden(0.1)));
    EXPECT_SAME_BITS(kRhs, vesk_geodesic::freeGeodesicRhs(0.0, s));
    EXPECT_SAME_BITS(kStep, vesk_geodesic::rk4Step(vesk_geodesic::freeGeodesicRhs, 0.0, hidden(kUnit), hidden(0.01)));
}

}  // namespace
