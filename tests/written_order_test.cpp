// Every operation whose arithmetic is written out, against its plain scalar
// transcription (reference.hpp), bit for bit, over a seeded stream of
// ordinary inputs: values with full mantissas, unit vectors and tangents,
// times away from zero, many steps. Exact inputs such as basis vectors,
// powers of two or t0 = 0 hide a regrouping, a reciprocal in place of a
// division or another formula for the same quantity; these do not.
#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "hostile.hpp"
#include "reference.hpp"
#include "streams.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;
using namespace vesk_geodesic;
using vesk_test::Ordinary;
using vesk_test::show;

constexpr int rounds = 2000;

std::string showState(const GeodesicState& s) { return show(s.pos()) + ", " + show(s.vel()); }

// Each test seeds its own stream with a distinct constant, so a round draws the same inputs on
// every run, and they do not shift when another test draws more values. The loop also ends at the
// first failure, so one bad input is reported once rather than on every later round.
TEST(WrittenOrder, Vectors) {
    Ordinary in(0x0de1);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 a = in.vec(), b = in.vec();
        EXPECT_SAME_BITS(vesk_ref::dot(a, b), a.dot(b));
        EXPECT_SAME_BITS(vesk_ref::norm(a), a.norm());
        EXPECT_SAME_BITS(vesk_ref::normalize(a), a.normalize());
        // Odd rounds replace w with a value within 2e-6 of zero. Even rounds keep the drawn w.
        HomVec4 c = a;
        if (i % 2) c.w = in.uniform(-2e-6, 2e-6);  // either side of the chart's edge
        EXPECT_SAME_BITS(vesk_ref::cartesian3(c), c.cartesian3());

        // Near the line of a, where the comparison with 1 - tol decides.
        const double k = in.value();
        const double e = in.uniform(-1e-5, 1e-5);
        // A scaled copy of a, pushed off its line by e in x and by -e in z. The scaled copy lies
        // close to the line but almost never on it.
        const HomVec4 near{k * a.x + e, k * a.y, k * a.z - e, k * a.w};
        const double mantissa = in.uniform(1.0, 2.0);
        // tol is mantissa * 2^(-b-1) with b = in.below(40), so it is seldom a power of two. For
        // example, mantissa 1.5 and b = 3 give 1.5 * 2^-4 = 0.09375.
        const double tol = std::ldexp(mantissa, -static_cast<int>(in.below(40)) - 1);
        // The results are booleans, so EXPECT_EQ is enough here. Only a difference in the decision
        // counts.
        EXPECT_EQ(vesk_ref::isSamePoint(a, near, tol), a.isSamePoint(near, tol));
        EXPECT_EQ(vesk_ref::isSamePoint(a, b, tol), a.isSamePoint(b, tol));

        EXPECT_SAME_BITS(vesk_ref::fsDistance(a, b), fsDistance(a, b));
        EXPECT_SAME_BITS(vesk_ref::fsDistance(a, near), fsDistance(a, near));
        if (HasFailure()) ADD_FAILURE() << "a = " << show(a) << ", b = " << show(b) << ", tol = " << show(tol);
    }
}

TEST(WrittenOrder, SurfaceDistanceConversions) {
    Ordinary in(0x0de2);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const double R = in.uniform(1.0, 1e7);
        const double s = in.uniform(-1e8, 1e8);
        // W reaches a quarter beyond ±1, so values outside [-1, 1] are compared too.
        const double W = in.uniform(-1.25, 1.25);
        EXPECT_SAME_BITS(vesk_ref::wFromDistance(s, R), wFromDistance(s, R));
        EXPECT_SAME_BITS(vesk_ref::sFromW(W, R), sFromW(W, R));
        if (HasFailure()) ADD_FAILURE() << "s = " << show(s) << ", W = " << show(W) << ", R = " << show(R);
    }
}

TEST(WrittenOrder, Matrices) {
    Ordinary in(0x0de3);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const PGL4 a = in.matrix(), b = in.matrix();
        const HomVec4 v = in.vec();
        EXPECT_SAME_BITS(vesk_ref::apply(a, v), a.apply(v));
        EXPECT_SAME_BITS(vesk_ref::mul(a, b), a.mul(b));
        EXPECT_SAME_BITS(vesk_ref::transpose(a), a.transpose());
        EXPECT_SAME_BITS(vesk_ref::det(a), a.det());
        EXPECT_SAME_BITS(vesk_ref::normalizeDet(a), a.normalizeDet());
        EXPECT_SAME_BITS(vesk_ref::computeResonance(a), computeResonance(a));
        const double eps = in.value();
        EXPECT_SAME_BITS(vesk_ref::deformedTensorProduct(a, b, eps), deformedTensorProduct(a, b, eps));
        if (HasFailure()) ADD_FAILURE() << "a = " << show(a) << "\nb = " << show(b) << "\neps = " << show(eps);
    }
}

TEST(WrittenOrder, InverseAndProjector) {
    Ordinary in(0x0de4);
    // Only a quarter of the rounds (500), since each round also iterates the inverse up to
    // max_iter times.
    for (int i = 0; i < rounds / 4 && !HasFailure(); ++i) {
        PGL4 m = in.matrix();
        if (i % 2)
            for (std::size_t k = 0; k < 4; ++k) m.data[k * 5] += 8.0;  // well conditioned: stops early
        double delta = 0.0;
        // Rounds where i is a multiple of 3 keep delta at exactly 0. The others use mantissa *
        // 2^-b; for example, 1.25 with b = 10 gives 1.25 / 1024.
        if (i % 3 != 0) {
            const double mantissa = in.uniform(1.0, 2.0);
            delta = std::ldexp(mantissa, -static_cast<int>(in.below(40)));
        }
        const auto max_iter = in.below(30);
        // The reference returns a result whose x member holds the inverse. That member is compared
        // with the kernel's return value.
        EXPECT_SAME_BITS(vesk_ref::inverse(m, delta, max_iter).x, m.inverse(delta, max_iter));
        EXPECT_SAME_BITS(vesk_ref::computeProjector(m, delta), computeProjector(m, delta));
        if (HasFailure())
            ADD_FAILURE() << "m = " << show(m) << "\ndelta = " << show(delta) << ", max_iter = " << max_iter;
    }
}

TEST(WrittenOrder, FourLaneFloatsAndInverseSquareRoot) {
    Ordinary in(0x0de5);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const F32x4 a = in.lanes(), b = in.lanes();
        EXPECT_SAME_BITS(vesk_ref::simdDot4(a, b), simdDot4(a, b));
        EXPECT_SAME_BITS(vesk_ref::simdNormalize3(a), simdNormalize3(a));
        const double mantissa = in.uniform(1.0, 2.0);
        // The exponent is b - 100 with b = in.below(200), so x spreads over many binades instead
        // of staying near 1. For example, mantissa 1.5 and b = 103 give 12.
        const double x = std::ldexp(mantissa, static_cast<int>(in.below(200)) - 100);
        EXPECT_SAME_BITS(vesk_ref::cordicInvSqrt(x), cordicInvSqrt(x));
        // The round index is printed because the lanes a and b have no printed form here.
        if (HasFailure()) ADD_FAILURE() << "round " << i << ", x = " << show(x);
    }
}

TEST(WrittenOrder, ClosedFormGeodesics) {
    Ordinary in(0x0de6);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 p = in.unit();
        const HomVec4 u = in.tangent(p);
        const double speed = in.value();
        const HomVec4 v{speed * u.x, speed * u.y, speed * u.z, speed * u.w};
        const double t = in.uniform(-10.0, 10.0);
        EXPECT_SAME_BITS(vesk_ref::geodesicExact(p, u, t), geodesicExact(p, u, t));
        EXPECT_SAME_BITS(vesk_ref::geodesicScaled(p, v, t), geodesicScaled(p, v, t));
        // expMap must give the same bits as the reference scaled geodesic at time 1.
        EXPECT_SAME_BITS(vesk_ref::geodesicScaled(p, v, 1.0), expMap(p, v));
        // far reaches 1e4, well past the ±10 of t, so the distance is also compared at large
        // arguments.
        const double far = in.uniform(-1e4, 1e4);
        EXPECT_SAME_BITS(vesk_ref::fsDistanceAlongGeodesic(t), fsDistanceAlongGeodesic(t));
        EXPECT_SAME_BITS(vesk_ref::fsDistanceAlongGeodesic(far), fsDistanceAlongGeodesic(far));
        if (HasFailure())
            ADD_FAILURE() << "p = " << show(p) << ", v = " << show(v) << ", t = " << show(t) << ", far " << show(far);
    }
}

TEST(WrittenOrder, TangentVectors) {
    Ordinary in(0x0de7);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const HomVec4 p = in.unit();
        const HomVec4 v = in.tangent(p);
        const HomVec4 w = in.vec();
        const double t = in.uniform(-10.0, 10.0);
        // off is also passed where a unit point or a tangent is expected. The written order must
        // therefore match off the sphere too.
        const HomVec4 off = in.vec();  // neither unit nor tangent
        EXPECT_SAME_BITS(vesk_ref::orthogonalVelocity(p), orthogonalVelocity(p));
        EXPECT_SAME_BITS(vesk_ref::orthogonalVelocity(off), orthogonalVelocity(off));
        EXPECT_SAME_BITS(vesk_ref::parallelTransport(p, v, w, t), parallelTransport(p, v, w, t));
        EXPECT_SAME_BITS(vesk_ref::parallelTransport(p, off, w, t), parallelTransport(p, off, w, t));
        const HomVec4 q = in.unit();
        EXPECT_SAME_BITS(vesk_ref::logMap(p, q), logMap(p, q));
        EXPECT_SAME_BITS(vesk_ref::logMap(off, w), logMap(off, w));
        if (HasFailure())
            ADD_FAILURE() << "p = " << show(p) << ", v = " << show(v) << ", w = " << show(w) << ", t = " << show(t)
                          << ", off = " << show(off) << ", q = " << show(q);
    }
}

TEST(WrittenOrder, StateOperationsAndRenormalisation) {
    Ordinary in(0x0de8);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const GeodesicState a = in.state(), b = in.state();
        const double k = in.value(), t = in.value();
        EXPECT_SAME_BITS(vesk_ref::addState(a, b), addState(a, b));
        EXPECT_SAME_BITS(vesk_ref::scaleState(a, k), scaleState(a, k));
        EXPECT_SAME_BITS(vesk_ref::freeGeodesicRhs(t, a), freeGeodesicRhs(t, a));
        EXPECT_SAME_BITS(vesk_ref::renormalizeOnS3(a), renormalizeOnS3(a));
        if (HasFailure()) ADD_FAILURE() << "a = " << showState(a) << ", b = " << showState(b) << ", k = " << show(k);
    }
}

// A right-hand side that reads its stage time, so that every stage time
// shows in the states, and records it.
std::vector<double> stage_times;

// Each call appends t to the global stage_times, which callers clear before a run they check. It
// then adds (0.125 * t) times the position to each velocity derivative, grouped as written. Any
// change in a stage time thus changes the resulting states.
GeodesicState forcedRhs(double t, GeodesicState s) {
    stage_times.push_back(t);
    GeodesicState d = vesk_ref::freeGeodesicRhs(t, s);
    for (std::size_t i = 0; i < 4; ++i) d.v[i] = d.v[i] + (0.125 * t) * s.q[i];
    return d;
}

// The stage times of the same integration, as they are written: the start
// time of step i is t0 with h added i - 1 times.
std::vector<double> expectedTimes(double t0, double t1, std::uint32_t n) {
    std::vector<double> times;
    // h is formed exactly as a division by n. This needs n >= 1, which the caller guarantees.
    const double h = (t1 - t0) / static_cast<double>(n);
    double t = t0;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each step evaluates four times: at its start, twice at t + 0.5 * h, and at t + h. The
        // last equals the next step's start because that start comes from the same addition.
        for (const double at : {t, t + 0.5 * h, t + 0.5 * h, t + h}) times.push_back(at);
        // The time is accumulated, not recomputed as t0 + i * h, because the two can differ in the
        // last bit. For example, t0 + h + h is not always t0 + 2 * h.
        t = t + h;
    }
    return times;
}

TEST(WrittenOrder, Rk4StepAndIntegration) {
    Ordinary in(0x0de9);
    for (int i = 0; i < 100 && !HasFailure(); ++i) {
        const HomVec4 p = in.unit();
        const GeodesicState y0 = GeodesicState::fromHomVec4(p, in.tangent(p));
        const double t0 = in.uniform(-5.0, 5.0);
        const double t1 = t0 + in.uniform(-4.0, 4.0);
        // h is drawn apart from t0 and t1 and may be negative, since it only feeds the single
        // step.
        const double h = in.uniform(-0.5, 0.5);
        // At least one step, so the division by n is defined.
        const auto n = 1 + in.below(300);

        EXPECT_SAME_BITS(vesk_ref::rk4Step(vesk_ref::freeGeodesicRhs, t0, y0, h), rk4Step(freeGeodesicRhs, t0, y0, h));
        stage_times.clear();
        const GeodesicState forced_step = rk4Step(forcedRhs, t0, y0, h);
        EXPECT_SAME_BITS(vesk_ref::rk4Step(forcedRhs, t0, y0, h), forced_step);

        const auto free_run = rk4Integrate(freeGeodesicRhs, t0, t1, y0, n, *std::pmr::new_delete_resource());
        // Cleared again because the single steps above appended their stage times. Only the
        // kernel's forced integration is recorded before the comparison. The reference
        // integrations run after that comparison.
        stage_times.clear();
        const auto forced_run = rk4Integrate(forcedRhs, t0, t1, y0, n, *std::pmr::new_delete_resource());
        // ASSERT stops the round when either run produced no states, so the dereferences below are
        // never of an empty result.
        ASSERT_TRUE(free_run.has_value() && forced_run.has_value());
        EXPECT_EQ(stage_times, expectedTimes(t0, t1, n));
        const auto free_ref = vesk_ref::rk4Integrate(vesk_ref::freeGeodesicRhs, t0, t1, y0, n);
        const auto forced_ref = vesk_ref::rk4Integrate(forcedRhs, t0, t1, y0, n);
        ASSERT_EQ(free_run->size(), free_ref.size());
        ASSERT_EQ(forced_run->size(), forced_ref.size());
        // Indices 0 through n are compared, which is n + 1 states per run.
        for (std::size_t k = 0; k <= n && !HasFailure(); ++k) {
            EXPECT_SAME_BITS(free_ref[k], (*free_run)[k]) << "state " << k;
            EXPECT_SAME_BITS(forced_ref[k], (*forced_run)[k]) << "state " << k;
        }
        if (HasFailure())
            ADD_FAILURE() << "y0 = " << showState(y0) << ", t0 = " << show(t0) << ", t1 = " << show(t1)
                          << ", n = " << n << ", h = " << show(h);
    }
}

}  // namespace
