// The phase-space state, the RK4 step and integrator with its allocated
// trajectory, and renormalisation of a drifted state.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <vector>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_platform/check_allocator.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace {

using namespace vesk_geodesic;

// π/4: from unit_circle the exact endpoint is (√½, √½, 0, 0).
constexpr double quarter_pi = 0.7853981633974483;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Starts at (1, 0, 0, 0) with unit speed along y, so the exact path is (cos t, sin t, 0, 0).
const GeodesicState unit_circle = GeodesicState::init({1, 0, 0, 0}, {0, 1, 0, 0});

// Right-hand sides carry no context, so the recording ones write here.
std::vector<double> seen_times;

// RK4 calls it four times per step, so the stage times of step i sit at indices 4i to 4i + 3.
GeodesicState recordingRhs(double t, GeodesicState state) {
    seen_times.push_back(t);
    return freeGeodesicRhs(t, state);
}

// Resets the check allocator around each test and the record of stage times.
class Rk4Integrate : public ::testing::Test {
protected:
    // seen_times is global, so it is emptied before each test; the allocator is reset so the
    // counts checked below belong to this test.
    void SetUp() override {
        vesk_platform::checkAllocator().reset();
        seen_times.clear();
    }
    void TearDown() override { vesk_platform::checkAllocator().reset(); }
};

// A NaN time is included: the derivative does not depend on t. The −0.0 entries come from −4 times
// +0.
TEST(FreeGeodesicRhs, DerivativeAtAnyTime) {
    const GeodesicState s = GeodesicState::init({1, 0, 0, 0}, {0, 2, 0, 0});
    for (double t : {0.0, 7.5, nan})
        EXPECT_SAME_BITS(GeodesicState::init({0, 2, 0, 0}, {-4, -0.0, -0.0, -0.0}), freeGeodesicRhs(t, s));
}

// One step of h = 0.01; the position lies close to (cos 0.01, sin 0.01, 0, 0).
TEST(Rk4Step, OneStepExactly) {
    const GeodesicState y = rk4Step(freeGeodesicRhs, 0.0, unit_circle, 0.01);
    EXPECT_SAME_BITS(GeodesicState::init({0.9999500004166458, 0.00999983333333328, 0, 0},
                                       {-0.009999833327084375, 0.99995000041675, 0, 0}),
                   y);
}

// 100 steps of π/400 each; the endpoint's exact bits are fixed, and it lies within 1e-10 of the
// closed form.
TEST_F(Rk4Integrate, LastPositionMatchesClosedForm) {
    auto& allocator = vesk_platform::checkAllocator();
    {
        const auto trajectory = rk4Integrate(freeGeodesicRhs, 0.0, quarter_pi, unit_circle, 100, allocator);
        ASSERT_TRUE(trajectory.has_value());
        ASSERT_EQ(trajectory->size(), 101u);
        EXPECT_EQ(allocator.allocationCount(), 1u);  // the whole trajectory at once
        EXPECT_SAME_BITS(unit_circle, trajectory->front());
        const HomVec4 last = trajectory->back().pos();
        EXPECT_EQ(last.x, 0.7071067812750375);
        EXPECT_EQ(last.y, 0.7071067811899645);
        EXPECT_EQ(last.z, 0.0);
        EXPECT_EQ(last.w, 0.0);
        const HomVec4 exact = geodesicExact(unit_circle.pos(), unit_circle.vel(), quarter_pi);
        EXPECT_NEAR(exact.x, last.x, 1e-10);
        EXPECT_NEAR(exact.y, last.y, 1e-10);
        // RK4 does not keep |q| = 1 and the integrator does not renormalise, so the endpoint ends
        // slightly outside the sphere.
        EXPECT_GT(last.norm(), 1.0);  // drift is left alone
    }
    // The trajectory's scope has ended, so its single block must have gone back to the check
    // allocator.
    EXPECT_EQ(allocator.liveCount(), 0u);  // released through the same resource
}

// Ten steps of 0.1: each start time is the previous one plus 0.1, so 0.7999999999999999 appears
// where 8 × 0.1 would give 0.8. The 40 records are ten steps times four stages.
TEST_F(Rk4Integrate, StageTimesAccumulateByAddition) {
    const auto trajectory = rk4Integrate(recordingRhs, 0.0, 1.0, unit_circle, 10, vesk_platform::checkAllocator());
    ASSERT_TRUE(trajectory.has_value());
    ASSERT_EQ(seen_times.size(), 40u);
    const double starts[] = {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999,
                             0.8999999999999999};
    for (std::size_t i = 0; i < 10; ++i) {
        const double t = starts[i];
        EXPECT_EQ(seen_times[4 * i], t) << "step " << i;
        EXPECT_EQ(seen_times[4 * i + 1], t + 0.5 * 0.1);
        EXPECT_EQ(seen_times[4 * i + 2], t + 0.5 * 0.1);
        EXPECT_EQ(seen_times[4 * i + 3], t + 0.1);
    }
}

// A negative end time makes h negative: each step's first stage time lies below the previous one,
// and the endpoint is near (√½, −√½, 0, 0).
TEST_F(Rk4Integrate, BackwardsRunsTimeDown) {
    const auto trajectory =
        rk4Integrate(recordingRhs, 0.0, -quarter_pi, unit_circle, 100, vesk_platform::checkAllocator());
    ASSERT_TRUE(trajectory.has_value());
    for (std::size_t i = 4; i < seen_times.size(); i += 4) EXPECT_LT(seen_times[i], seen_times[i - 4]);
    const HomVec4 exact = geodesicExact(unit_circle.pos(), unit_circle.vel(), -quarter_pi);
    const HomVec4 last = trajectory->back().pos();
    EXPECT_NEAR(exact.x, last.x, 1e-10);
    EXPECT_NEAR(exact.y, last.y, 1e-10);
    EXPECT_LT(last.y, 0.0);
}

TEST_F(Rk4Integrate, ZeroAndOneStep) {
    // No steps: y0 alone, even where h would be infinite or NaN.
    for (double t1 : {1.0, 0.0}) {
        const auto trajectory = rk4Integrate(recordingRhs, 0.0, t1, unit_circle, 0, vesk_platform::checkAllocator());
        ASSERT_TRUE(trajectory.has_value());
        ASSERT_EQ(trajectory->size(), 1u);
        EXPECT_SAME_BITS(unit_circle, (*trajectory)[0]);
    }
    EXPECT_TRUE(seen_times.empty());

    // One step from 0.25 to 0.75 must equal a single rk4Step with h = 0.5, bit for bit.
    const auto one = rk4Integrate(freeGeodesicRhs, 0.25, 0.75, unit_circle, 1, vesk_platform::checkAllocator());
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 2u);
    EXPECT_SAME_BITS(unit_circle, (*one)[0]);
    EXPECT_SAME_BITS(rk4Step(freeGeodesicRhs, 0.25, unit_circle, 0.5), (*one)[1]);
}

// t0 = t1 gives h = 0: every stage adds zero to y, so all six states equal unit_circle bit for bit
// and every stage time is 2.0.
TEST_F(Rk4Integrate, ZeroStepSizeStaysPut) {
    const auto trajectory = rk4Integrate(recordingRhs, 2.0, 2.0, unit_circle, 5, vesk_platform::checkAllocator());
    ASSERT_TRUE(trajectory.has_value());
    ASSERT_EQ(trajectory->size(), 6u);
    for (const GeodesicState& s : *trajectory) EXPECT_SAME_BITS(unit_circle, s);
    for (double t : seen_times) EXPECT_EQ(t, 2.0);
}

// With refuseAfter(0) in force, whether the request goes directly or through a
// monotonic_buffer_resource drawing on the allocator, the result must be an OutOfMemory error
// before any right-hand side runs, with nothing left allocated.
TEST_F(Rk4Integrate, RefusedAllocationIsOutOfMemory) {
    auto& allocator = vesk_platform::checkAllocator();
    for (bool through_arena : {false, true}) {
        allocator.reset();
        allocator.refuseAfter(0);
        std::pmr::monotonic_buffer_resource arena{&allocator};
        std::pmr::memory_resource& resource = through_arena ? static_cast<std::pmr::memory_resource&>(arena)
                                                            : static_cast<std::pmr::memory_resource&>(allocator);
        const auto trajectory = rk4Integrate(recordingRhs, 0.0, 1.0, unit_circle, 10, resource);
        ASSERT_FALSE(trajectory.has_value());
        EXPECT_EQ(trajectory.error().kind, vesk_platform::ErrorKind::OutOfMemory);
        EXPECT_TRUE(seen_times.empty());
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
}

// 4294967295 is the largest std::uint32_t step count, for which the expected stop message is an
// integer-overflow panic; the threadsafe style runs the death test in a freshly started child
// process.
TEST(Rk4IntegrateDeath, LargestStepCountStopsOnOverflow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)rk4Integrate(freeGeodesicRhs, 0.0, 1.0, unit_circle, 4294967295u,
                                    *std::pmr::new_delete_resource()),
                 "panic: integer overflow");
}

TEST(RenormalizeOnS3, ProjectsOntoTheSphere) {
    const struct {
        GeodesicState in, expected;
    } exact_cases[] = {
        // The radial 3 is removed: the speed becomes 4, not 5.
        {GeodesicState::init({2, 0, 0, 0}, {3, 4, 0, 0}), GeodesicState::init({1, 0, 0, 0}, {0, 4, 0, 0})},
        {GeodesicState::init({1, 0, 0, 0}, {0, 2, 0, 0}), GeodesicState::init({1, 0, 0, 0}, {0, 2, 0, 0})},
        // Below the norm floor: unchanged, velocity included.
        {GeodesicState::init({0, 0, 0, 0}, {5, -0.0, nan, 1}), GeodesicState::init({0, 0, 0, 0}, {5, -0.0, nan, 1})},
        {GeodesicState::init({1e-16, 0, 0, 0}, {0, 3, 0, 0}), GeodesicState::init({1e-16, 0, 0, 0}, {0, 3, 0, 0})},
    };
    for (const auto& c : exact_cases) EXPECT_SAME_BITS(c.expected, renormalizeOnS3(c.in));

    // The drifted state of the named check.
    const GeodesicState fixed = renormalizeOnS3(GeodesicState::init({1.01, 0.02, 0.01, 0.01}, {0, 1, 0, 0}));
    // n² = 1.01² + 0.02² + 0.01² + 0.01² = 1.0207.
    const double n = std::sqrt(1.0207);
    const double q_expected[] = {1.01 / n, 0.02 / n, 0.01 / n, 0.01 / n};
    // v · q̂ = 0.02/n, so the radial part removed is 0.02·q/1.0207: x becomes −0.0202/1.0207 and y
    // becomes 1 − 0.0004/1.0207 = 1.0203/1.0207.
    const double v_expected[] = {-0.0202 / 1.0207, 1.0203 / 1.0207, -0.0002 / 1.0207, -0.0002 / 1.0207};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(q_expected[i], fixed.q[i], 1e-15);
        EXPECT_NEAR(v_expected[i], fixed.v[i], 1e-15);
    }
    EXPECT_NEAR(1.0, fixed.pos().norm(), 1e-15);
    EXPECT_NEAR(0.0, fixed.pos().dot(fixed.vel()), 1e-15);
    // The remaining speed² is |v|² − (v · q̂)² = 1 − 0.0004/1.0207 = 1.0203/1.0207.
    EXPECT_NEAR(std::sqrt(1.0203 / 1.0207), fixed.vel().norm(), 1e-15);
}

// A NaN in the position makes n NaN, which fails the n < 1e-15 test, so the division runs and NaN
// reaches every q entry and, through vn, every v entry.
TEST(RenormalizeOnS3, NaN) {
    const GeodesicState in_position = renormalizeOnS3(GeodesicState::init({1, nan, 0, 0}, {0, 1, 0, 0}));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isnan(in_position.q[i]));
        EXPECT_TRUE(std::isnan(in_position.v[i]));
    }
    // With a NaN velocity only vn is NaN: q normalises to (1, 0, 0, 0) while every v entry becomes
    // NaN.
    const GeodesicState in_velocity = renormalizeOnS3(GeodesicState::init({2, 0, 0, 0}, {0, nan, 0, 0}));
    EXPECT_SAME_BITS(GeodesicState::init({1, 0, 0, 0}, {nan, nan, nan, nan}), in_velocity);
}

}  // namespace
