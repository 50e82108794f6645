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

// The formulas as written, one scalar operation at a time.
constexpr HomVec4 plainApply(const PGL4& m, HomVec4 v) {
    const double c[4] = {v.x, v.y, v.z, v.w};
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) r[row] = r[row] + m.data[col * 4 + row] * c[col];
    return HomVec4::init(r[0], r[1], r[2], r[3]);
}

constexpr PGL4 plainMul(const PGL4& a, const PGL4& b) {
    PGL4 r;
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k) sum = sum + a.data[k * 4 + row] * b.data[col * 4 + k];
            r.data[col * 4 + row] = sum;
        }
    return r;
}

constexpr double plainMinor(const PGL4& m, std::size_t k) {
    double s[3][3] = {};
    for (std::size_t i = 1; i < 4; ++i) {
        std::size_t sj = 0;
        for (std::size_t j = 0; j < 4; ++j)
            if (j != k) s[i - 1][sj++] = m.data[j * 4 + i];
    }
    return (s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0])) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

constexpr double plainDet(const PGL4& m) {
    return ((m.data[0] * plainMinor(m, 0) - m.data[4] * plainMinor(m, 1)) + m.data[8] * plainMinor(m, 2)) -
           m.data[12] * plainMinor(m, 3);
}

constexpr double plainDot(HomVec4 a, HomVec4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }

// The results as constants.
constexpr HomVec4 kApply = kA.apply(kV);
constexpr PGL4 kMul = kA.mul(kB);
constexpr PGL4 kTranspose = kA.transpose();
constexpr double kDet = kA.det();
constexpr double kDetB = kB.det();
constexpr double kDot = kV.dot(kU);

static_assert(same(kApply, plainApply(kA, kV)));
static_assert(same(kMul, plainMul(kA, kB)));
static_assert(same(kB.mul(kA), plainMul(kB, kA)));
static_assert(same(kDet, plainDet(kA)));
static_assert(same(kDetB, plainDet(kB)));
static_assert(same(kDot, plainDot(kV, kU)));
static_assert(same(kU.dot(kV), plainDot(kU, kV)));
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

constexpr GeodesicState plainAdd(const GeodesicState& a, const GeodesicState& b) {
    GeodesicState r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.q[i] = a.q[i] + b.q[i];
        r.v[i] = a.v[i] + b.v[i];
    }
    return r;
}

constexpr GeodesicState plainScale(const GeodesicState& s, double k) {
    GeodesicState r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.q[i] = k * s.q[i];
        r.v[i] = k * s.v[i];
    }
    return r;
}

constexpr GeodesicState plainRhs(const GeodesicState& s) {
    const double speed_sq = ((s.v[0] * s.v[0] + s.v[1] * s.v[1]) + s.v[2] * s.v[2]) + s.v[3] * s.v[3];
    GeodesicState r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.q[i] = s.v[i];
        r.v[i] = (-speed_sq) * s.q[i];
    }
    return r;
}

static_assert(same(kAdd, plainAdd(kS, kT)));
static_assert(same(kAdd.q[1], -0.0) && same(kAdd.v[0], -0.0));
static_assert(same(kScale, plainScale(kS, 0.1)));
static_assert(same(kRhs, plainRhs(kS)));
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
    EXPECT_TRUE(same(a.apply(hidden(kV)), kApply));
    EXPECT_TRUE(same(a.mul(b), kMul));
    EXPECT_TRUE(same(a.transpose(), kTranspose));
    EXPECT_TRUE(same(a.det(), kDet));
    EXPECT_TRUE(same(b.det(), kDetB));
    EXPECT_TRUE(same(hidden(PGL4::identity()).apply(hidden(kNegZero)), HomVec4::zero()));
}

TEST(ConstexprLanes, VectorAndStateOperationsGiveTheBuildTimeBits) {
    EXPECT_TRUE(same(hidden(kV).dot(hidden(kU)), kDot));
    EXPECT_TRUE(same(hidden(kNegZero).dot(hidden(HomVec4::init(1, 1, 1, 1))), -0.0));
    const GeodesicState s = hidden(kS);
    EXPECT_TRUE(same(vesk_geodesic::addState(s, hidden(kT)), kAdd));
    EXPECT_TRUE(same(vesk_geodesic::scaleState(s, hidden(0.1)), kScale));
    EXPECT_TRUE(same(vesk_geodesic::freeGeodesicRhs(0.0, s), kRhs));
    EXPECT_TRUE(same(vesk_geodesic::rk4Step(vesk_geodesic::freeGeodesicRhs, 0.0, hidden(kUnit), hidden(0.01)), kStep));
}

}  // namespace
