// The geodesic layer over a seeded stream of hostile inputs: the floors and
// fallbacks (p itself below the speed floor, the zero vector of logMap, the
// unchanged state of renormalisation), NaN where nothing guards, the RK4
// trajectory's shape and allocation, and the same bits from the same inputs.
#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <numbers>

#include <gtest/gtest.h>

#include "hostile.hpp"
#include "reference.hpp"
#include "vesk_platform/check_allocator.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace {

using namespace vesk_geodesic;
using vesk_test::allFinite;
using vesk_test::allNaN;
using vesk_test::anyNaN;
using vesk_test::Hostile;
using vesk_test::maxAbs;
using vesk_test::callTwice;
using vesk_test::sameBits;
using vesk_test::show;

constexpr int rounds = 4000;

HomVec4 scaled(HomVec4 v, double k) { return HomVec4::init(k * v.x, k * v.y, k * v.z, k * v.w); }

// A unit vector at a length drawn from [lo, hi], the direction drawn first.
HomVec4 scaledUnit(Hostile& in, double lo, double hi) {
    const HomVec4 u = in.unit();
    return scaled(u, in.uniform(lo, hi));
}

bool valuesEqual(HomVec4 a, HomVec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(GeodesicProperties, ClosedForms) {
    Hostile in(0x5eed0301);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 p = in.vec();
        const HomVec4 v = in.vec();
        const double t = in.time();
        const HomVec4 g = callTwice("geodesicExact", geodesicExact, p, v, t);
        if (!std::isfinite(t)) { EXPECT_TRUE(allNaN(g)); }
        if (t == 0.0 && allFinite(p) && allFinite(v)) { EXPECT_TRUE(valuesEqual(p, g)); }

        const HomVec4 s = callTwice("geodesicScaled", geodesicScaled, p, v, t);
        const double speed = v.norm();
        if (speed < 1e-15) {
            EXPECT_TRUE(sameBits(p, s));  // for every t, NaN and infinities included
        } else if (!std::isfinite(speed) || !std::isfinite(t)) {
            EXPECT_TRUE(allNaN(s));
        }
        EXPECT_TRUE(vesk_test::sameBitsOrNaN(geodesicScaled(p, v, 1.0), callTwice("expMap", expMap, p, v)));
        if (HasFailure()) ADD_FAILURE() << "p = " << show(p) << ", v = " << show(v) << ", t = " << show(t);
    }
}

TEST(GeodesicProperties, StaysOnTheSphere) {
    Hostile in(0x5eed0302);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 p = in.unit();
        const HomVec4 u = in.tangent(p);
        const HomVec4 v = scaled(u, in.uniform(1e-3, 10.0));
        const double t = in.uniform(-10.0, 10.0);
        EXPECT_NEAR(geodesicScaled(p, v, t).norm(), 1.0, 1e-14);
        EXPECT_NEAR(geodesicExact(p, v.normalize(), t).norm(), 1.0, 1e-14);
        if (HasFailure()) ADD_FAILURE() << "p = " << show(p) << ", v = " << show(v) << ", t = " << show(t);
    }
}

TEST(GeodesicProperties, DistanceAlongGeodesic) {
    Hostile in(0x5eed0303);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const double t = in.time();
        const double d = callTwice("fsDistanceAlongGeodesic", fsDistanceAlongGeodesic, t);
        if (!std::isfinite(t)) {
            EXPECT_TRUE(std::isnan(d));
        } else {
            EXPECT_GE(d, 0.0);
            EXPECT_LE(d, std::numbers::pi / 2);
            EXPECT_TRUE(sameBits(d, fsDistanceAlongGeodesic(-t)));
            if (std::fabs(t) <= std::numbers::pi / 2) { EXPECT_EQ(d, std::fabs(t)); }
        }
        if (HasFailure()) ADD_FAILURE() << "t = " << show(t);
    }
}

TEST(GeodesicProperties, OrthogonalVelocity) {
    Hostile in(0x5eed0304);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 p = in.vec();
        const HomVec4 v = callTwice("orthogonalVelocity", orthogonalVelocity, p);
        if (anyNaN(p)) {
            EXPECT_TRUE(allNaN(v));
        } else if (allFinite(p) && maxAbs(p) <= 1e75) {
            // While the products stay finite the candidate is never short, so
            // the answer is a unit vector.
            EXPECT_NEAR(v.norm(), 1.0, 1e-15);
            if (std::fabs(p.norm() - 1.0) < 1e-15) { EXPECT_NEAR(p.dot(v), 0.0, 1e-15); }
        }
        if (HasFailure()) ADD_FAILURE() << "p = " << show(p) << " gave " << show(v);
    }
}

TEST(GeodesicProperties, ParallelTransport) {
    Hostile in(0x5eed0305);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const bool hostile = in.below(2) == 0;
        const HomVec4 p = hostile ? in.vec() : in.unit();
        const HomVec4 v = hostile ? in.vec() : in.tangent(p);
        const HomVec4 w = hostile ? in.vec() : scaledUnit(in, 0.0, 5.0);
        const double t = hostile ? in.time() : in.uniform(-10.0, 10.0);
        const HomVec4 r = callTwice("parallelTransport", parallelTransport, p, v, w, t);
        if (anyNaN(p) || anyNaN(v) || anyNaN(w) || !std::isfinite(t)) {
            EXPECT_TRUE(allNaN(r));
        } else if (!hostile) {
            // An orthonormal pair turns w in its plane: the length stays.
            EXPECT_NEAR(r.norm(), w.norm(), 1e-14 * (1.0 + w.norm()));
        }
        if (HasFailure())
            ADD_FAILURE() << "p = " << show(p) << ", v = " << show(v) << ", w = " << show(w) << ", t = " << show(t);
    }
}

TEST(GeodesicProperties, LogMap) {
    Hostile in(0x5eed0306);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const bool hostile = in.below(2) == 0;
        const HomVec4 p = hostile ? in.vec() : in.unit();
        HomVec4 q = hostile ? (in.below(4) ? in.vec() : p) : in.unit();
        if (!hostile && q.dot(p) < 0.0) q = scaled(q, -1.0);  // the hemisphere around p
        const HomVec4 v = callTwice("logMap", logMap, p, q);
        if (vesk_kernel::fsDistance(p, q) < 1e-15 || anyNaN(p) || anyNaN(q)) {
            EXPECT_TRUE(sameBits(HomVec4::zero(), v));
        } else if (!hostile) {
            // The exponential map undoes it; the arc cosine near 1 costs half
            // the digits of d.
            const HomVec4 back = expMap(p, v);
            EXPECT_NEAR(back.x, q.x, 1e-7);
            EXPECT_NEAR(back.y, q.y, 1e-7);
            EXPECT_NEAR(back.z, q.z, 1e-7);
            EXPECT_NEAR(back.w, q.w, 1e-7);
        }
        if (HasFailure()) ADD_FAILURE() << "p = " << show(p) << ", q = " << show(q) << " gave " << show(v);
    }
}

// Right-hand sides carry no context; the counting one keeps its count here.
std::uint64_t rhs_calls = 0;

GeodesicState countingRhs(double t, GeodesicState s) {
    ++rhs_calls;
    return freeGeodesicRhs(t, s);
}

TEST(GeodesicProperties, Rk4Trajectory) {
    Hostile in(0x5eed0307);
    vesk_platform::CheckAllocator allocator;
    for (int i = 0; i < rounds / 4 && !HasFailure(); ++i) {
        const GeodesicState y0 = in.state();
        const double t0 = in.time();
        const double t1 = in.below(4) ? in.time() : t0;
        const auto n_steps = static_cast<std::uint32_t>(in.below(9));

        const bool refuse = in.below(8) == 0;
        if (refuse) allocator.refuseAfter(0);
        rhs_calls = 0;
        const auto first = rk4Integrate(countingRhs, t0, t1, y0, n_steps, allocator);
        if (refuse) {
            // Refused: the allocator's error, nothing computed, nothing held.
            ASSERT_FALSE(first.has_value());
            EXPECT_EQ(first.error().kind, vesk_platform::ErrorKind::OutOfMemory);
            EXPECT_EQ(rhs_calls, 0u);
            EXPECT_EQ(allocator.liveCount(), 0u);
            allocator.reset();
            continue;
        }
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(rhs_calls, 4u * n_steps);
        ASSERT_EQ(first->size(), n_steps + 1u);
        EXPECT_TRUE(sameBits(y0, (*first)[0]));

        const auto second = rk4Integrate(countingRhs, t0, t1, y0, n_steps, allocator);
        ASSERT_TRUE(second.has_value());
        for (std::size_t k = 0; k <= n_steps; ++k) EXPECT_TRUE(sameBits((*first)[k], (*second)[k])) << k;

        // A zero step size leaves a state whose derivative is finite where it was.
        bool tame = true;
        for (double c : y0.q) tame = tame && std::isfinite(c) && std::fabs(c) <= 1e100;
        for (double c : y0.v) tame = tame && std::isfinite(c) && std::fabs(c) <= 1e100;
        if (t0 == t1 && std::isfinite(t0) && tame) {
            for (const GeodesicState& s : *first) {
                EXPECT_TRUE(valuesEqual(y0.pos(), s.pos()) && valuesEqual(y0.vel(), s.vel()));
            }
        }
        if (HasFailure())
            ADD_FAILURE() << "y0 = " << show(y0.pos()) << ", " << show(y0.vel()) << ", t0 = " << show(t0)
                          << ", t1 = " << show(t1) << ", n_steps = " << n_steps;
    }
    EXPECT_EQ(allocator.liveCount(), 0u);

    // Any resource will do, one that never hands out memory included.
    const auto refused = rk4Integrate(freeGeodesicRhs, 0.0, 1.0, GeodesicState{}, 3, *std::pmr::null_memory_resource());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, vesk_platform::ErrorKind::OutOfMemory);
}

// The step and the right-hand side on hostile states: the written arithmetic,
// NaN and infinities included.
TEST(GeodesicProperties, Rk4StepOnHostileStates) {
    Hostile in(0x5eed0308);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const GeodesicState y = in.state();
        const double t = in.time();
        const double h = in.time();
        const auto step = [](GeodesicState s, double at, double size) { return rk4Step(freeGeodesicRhs, at, s, size); };
        EXPECT_SAME_BITS(vesk_ref::rk4Step(vesk_ref::freeGeodesicRhs, t, y, h), callTwice("rk4Step", step, y, t, h));
        EXPECT_SAME_BITS(vesk_ref::freeGeodesicRhs(t, y), callTwice("freeGeodesicRhs", freeGeodesicRhs, t, y));
        if (HasFailure()) ADD_FAILURE() << "y = " << show(y.pos()) << ", " << show(y.vel());
    }
}

TEST(GeodesicProperties, Renormalize) {
    Hostile in(0x5eed0309);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const GeodesicState s = in.state();
        const GeodesicState r = callTwice("renormalizeOnS3", renormalizeOnS3, s);
        const HomVec4 q = s.pos(), v = s.vel();
        const double n = q.norm();
        if (n < 1e-15) {
            EXPECT_TRUE(sameBits(s, r));
        } else if (anyNaN(q)) {
            EXPECT_TRUE(allNaN(r.pos()) && allNaN(r.vel()));
        } else if (std::isinf(n)) {
            if (allFinite(q)) {
                // Every finite component over an infinite norm is a zero.
                EXPECT_TRUE(valuesEqual(r.pos(), HomVec4::zero()));
                if (allFinite(v)) { EXPECT_TRUE(valuesEqual(r.vel(), v)); }
            }
        } else {
            EXPECT_NEAR(r.pos().norm(), 1.0, 1e-15);
            if (anyNaN(v)) {
                EXPECT_TRUE(allNaN(r.vel()));
            } else if (allFinite(v) && maxAbs(v) <= 1e150) {
                // Subnormal velocities round on a grid of their own.
                EXPECT_NEAR(r.pos().dot(r.vel()), 0.0, 2e-15 * maxAbs(v) + 1e-300);
            }
        }
        if (HasFailure())
            ADD_FAILURE() << "q = " << show(q) << ", v = " << show(v) << " gave " << show(r.pos()) << ", "
                          << show(r.vel());
    }
}

}  // namespace
