// The unrolled and lane-parallel forms of the kernel's fixed-size operations
// against plain loops in the written order of operations (reference.hpp): on
// random entries over a wide range of magnitudes, mixed with signed zeros,
// infinities and NaN, every result must agree bit for bit (any NaN matching
// a NaN).
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "reference.hpp"
#include "streams.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/pgl4_inverse.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;
using vesk_geodesic::GeodesicState;
using vesk_test::Entries;

TEST(LaneForms, MatrixOperationsMatchPlainLoops) {
    Entries e(20240611);
    for (int trial = 0; trial < 2000; ++trial) {
        const PGL4 a = e.matrix();
        const PGL4 b = e.matrix();
        const HomVec4 v = e.vec();
        EXPECT_SAME_BITS(vesk_ref::apply(a, v), a.apply(v)) << "trial " << trial;
        EXPECT_SAME_BITS(vesk_ref::mul(a, b), a.mul(b)) << "trial " << trial;
        EXPECT_SAME_BITS(vesk_ref::transpose(a), a.transpose()) << "trial " << trial;
        EXPECT_SAME_BITS(vesk_ref::det(a), a.det()) << "trial " << trial;
    }
}

TEST(LaneForms, InverseMatchesThreeProductIteration) {
    Entries e(7);
    for (int trial = 0; trial < 300; ++trial) {
        PGL4 m;
        for (double& d : m.data) d = trial % 3 == 0 ? e.next() : e.moderate();
        if (trial % 3 == 1)
            for (std::size_t i = 0; i < 4; ++i) m.data[i * 5] += 3.0;  // well conditioned
        const double delta = trial % 2 == 0 ? 1e-10 : 0.0;
        const std::uint32_t max_iter = static_cast<std::uint32_t>(trial % 20);
        const vesk_ref::InverseRun ref = vesk_ref::inverse(m, delta, max_iter);
        EXPECT_EQ(ref.iterations, detail::newtonSchulz(m, delta, max_iter).iterations) << "trial " << trial;
        EXPECT_SAME_BITS(ref.x, m.inverse(delta, max_iter)) << "trial " << trial;
    }
}

TEST(LaneForms, VectorOperationsMatchWrittenOrder) {
    Entries e(99);
    for (int trial = 0; trial < 2000; ++trial) {
        const HomVec4 v = e.vec();
        const HomVec4 u = e.vec();
        EXPECT_SAME_BITS(vesk_ref::dot(v, u), v.dot(u)) << "trial " << trial;
        EXPECT_SAME_BITS(vesk_ref::norm(v), v.norm()) << "trial " << trial;
        EXPECT_SAME_BITS(vesk_ref::normalize(v), v.normalize()) << "trial " << trial;
    }
}

// Any right-hand side other than the layer's own goes through its pointer:
// that path and the inlined one must give the same trajectory.
GeodesicState freeRhsThroughPointer(double t, GeodesicState s) { return vesk_geodesic::freeGeodesicRhs(t, s); }

TEST(LaneForms, InlinedIntegrationMatchesStepByStep) {
    Entries e(3);
    for (int trial = 0; trial < 50; ++trial) {
        const GeodesicState y0 = e.state();
        const double t0 = e.moderate() * 4.0;
        const double t1 = e.moderate() * 4.0;
        const std::uint32_t n = static_cast<std::uint32_t>(trial * 3);
        auto inlined = vesk_geodesic::rk4Integrate(vesk_geodesic::freeGeodesicRhs, t0, t1, y0, n,
                                                   *std::pmr::new_delete_resource());
        auto generic = vesk_geodesic::rk4Integrate(freeRhsThroughPointer, t0, t1, y0, n,
                                                   *std::pmr::new_delete_resource());
        ASSERT_TRUE(inlined.has_value());
        ASSERT_TRUE(generic.has_value());
        ASSERT_EQ(inlined->size(), n + 1u);
        ASSERT_EQ(generic->size(), n + 1u);
        const auto expected = vesk_ref::rk4Integrate(vesk_ref::freeGeodesicRhs, t0, t1, y0, n);
        for (std::uint32_t i = 0; i <= n; ++i) {
            EXPECT_SAME_BITS(expected[i], (*inlined)[i]) << "trial " << trial << ", state " << i;
            EXPECT_SAME_BITS(expected[i], (*generic)[i]) << "trial " << trial << ", state " << i;
        }
    }
}

}  // namespace
