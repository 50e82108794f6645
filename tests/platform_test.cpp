// Expectations, the check allocator and the safety checks.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <new>

#include <gtest/gtest.h>

#include "vesk_platform/check.hpp"
#include "vesk_platform/safety.hpp"

namespace {

using namespace vesk_platform;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

TEST(ExpectApproxEqAbs, Doubles) {
    const struct {
        double expected, actual, tolerance;
        bool passes;
    } cases[] = {
        {1.0, 1.0, 0.0, true},
        {0.0, -0.0, 0.0, true},  // signed zeros are equal
        {inf, inf, 0.0, true},
        {-inf, -inf, 1.0, true},
        {inf, -inf, 1e300, false},
        {1.0, 1.0 + 1e-10, 1e-10, false},
        {1.0, 1.5, 0.5, true},  // the bound itself passes
        {1.0, 1.5000000000000002, 0.5, false},
        {nan, nan, inf, false},
        {nan, 1.0, inf, false},
        {1.0, nan, inf, false},
        {1.0, inf, 1e300, false},
    };
    testing::internal::CaptureStderr();  // the failure messages
    for (const auto& c : cases) {
        // The bound is inclusive: |1.5 - 1.0| = 0.5 passes at 0.5, while the next double above 1.5
        // fails. Equal infinities pass even at tolerance 0, though inf - inf is NaN. A NaN on
        // either side fails even with infinite tolerance.
        const Check r = expectApproxEqAbs(c.expected, c.actual, c.tolerance);
        EXPECT_EQ(r.has_value(), c.passes) << c.expected << " " << c.actual << " " << c.tolerance;
        if (!r) {
            EXPECT_EQ(r.error().kind, ErrorKind::TestExpectedApproxEqAbs);
        }
    }
    (void)testing::internal::GetCapturedStderr();
}

TEST(ExpectApproxEqAbs, FloatsAndTheMessage) {
    EXPECT_TRUE(expectApproxEqAbs(1.0f, 1.0000001f, 1e-5f).has_value());
    testing::internal::CaptureStderr();
    const Check r = expectApproxEqAbs(1.0f, 2.0f, 1e-5f);
    // Values print in shortest scientific form: 2.0f as 2e0, 1e-5f as 1e-5.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "actual 2e0, not within absolute tolerance 1e-5 of expected 1e0\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().name(), "TestExpectedApproxEqAbs");
    // The trace holds one place, where the error was made, because nothing passed it on.
    EXPECT_EQ(r.error().trace_len, 1u);
}

TEST(ExpectApproxEqAbs, BadToleranceStops) {
    // A negative or NaN tolerance ends the process instead of returning a failed Check.
    EXPECT_DEATH((void)expectApproxEqAbs(1.0, 1.0, -1.0), "panic: expectApproxEqAbs: tolerance -1e0");
    EXPECT_DEATH((void)expectApproxEqAbs(1.0, 1.0, nan), "panic: expectApproxEqAbs: tolerance nan");
}

TEST(ExpectTrue, FailsSilentlyWithItsKind) {
    EXPECT_TRUE(expectTrue(true).has_value());
    testing::internal::CaptureStderr();
    const Check r = expectTrue(false);
    // Unlike expectApproxEqAbs, a failed expectTrue writes nothing to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().name(), "TestUnexpectedResult");
}

Check failsTwoLevelsDown() {
    // On failure TRY returns the error from this function and adds this function to the trace.
    TRY(expectTrue(false));
    return {};
}

Check passesItOn() {
    TRY(failsTwoLevelsDown());
    return {};
}

TEST(Error, RecordsEveryPlaceItPasses) {
    const Check r = passesItOn();
    ASSERT_FALSE(r);
    // The trace is innermost first: where expectTrue made the error, then each function whose TRY
    // passed it on.
    ASSERT_EQ(r.error().trace_len, 3u);
    EXPECT_NE(std::string_view(r.error().trace[0].function_name()).find("expectTrue"), std::string_view::npos);
    EXPECT_NE(std::string_view(r.error().trace[1].function_name()).find("failsTwoLevelsDown"), std::string_view::npos);
    EXPECT_NE(std::string_view(r.error().trace[2].function_name()).find("passesItOn"), std::string_view::npos);
}

TEST(Error, LongTrailsAreCountedNotOverflowed) {
    Error e = Error::make(ErrorKind::OutOfMemory);
    // make records one place and forty passedOn calls add forty more, 41 in all. The trace keeps
    // max_trace of them and counts the rest as dropped.
    for (int i = 0; i < 40; ++i) e = e.passedOn();
    EXPECT_EQ(e.trace_len, Error::max_trace);
    EXPECT_EQ(e.trace_dropped, 41 - Error::max_trace);
}

TEST(CheckAllocator, TracksLiveBlocksAndReportsLeaks) {
    CheckAllocator a;
    void* p = a.allocate(100, 16);
    void* q = a.allocate(8, 8);
    EXPECT_EQ(a.liveCount(), 2u);
    // liveBytes sums the requested sizes, 100 + 8 = 108.
    EXPECT_EQ(a.liveBytes(), 108u);
    a.deallocate(q, 8, 8);
    testing::internal::CaptureStderr();
    // Only the 100-byte block is left. reportLeaks returns the count and prints the block's size,
    // address and allocation trace.
    EXPECT_EQ(a.reportLeaks(), 1u);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(report.starts_with("leak: 100 bytes at 0x")) << report;
    EXPECT_NE(report.find("allocated at:\n"), std::string::npos);
    a.deallocate(p, 100, 16);
    EXPECT_EQ(a.liveCount(), 0u);
}

TEST(CheckAllocator, RefusesAfterACount) {
    CheckAllocator a;
    // The first allocation succeeds. The second throws bad_alloc and leaves nothing new live.
    a.refuseAfter(1);
    void* p = a.allocate(8, 8);
    EXPECT_THROW((void)a.allocate(8, 8), std::bad_alloc);
    EXPECT_EQ(a.liveCount(), 1u);
    a.deallocate(p, 8, 8);
    a.reset();
    a.refuseAfter(0);
    std::pmr::vector<int> v(&a);
    // With a limit of 0, even the vector's first request throws, and nothing stays live.
    EXPECT_THROW(v.resize(4), std::bad_alloc);
    EXPECT_EQ(a.liveCount(), 0u);
}

TEST(CheckAllocator, ArenaReturnsEverythingWhenDiscarded) {
    CheckAllocator a;
    {
        // The monotonic arena frees nothing until it is destroyed. At the closing brace its
        // upstream blocks all go back to a.
        std::pmr::monotonic_buffer_resource arena(&a);
        std::pmr::vector<double> v(&arena);
        v.resize(1000);
        EXPECT_GE(a.liveCount(), 1u);
    }
    EXPECT_EQ(a.liveCount(), 0u);
}

TEST(CheckAllocatorDeathTest, BadFreesStop) {
    // Each misuse runs in a child process: freeing a block twice, freeing memory a never handed
    // out, and freeing with a size other than the one allocated.
    EXPECT_DEATH(
        {
            CheckAllocator a;
            void* p = a.allocate(8, 8);
            a.deallocate(p, 8, 8);
            a.deallocate(p, 8, 8);
        },
        "panic: check allocator: double free of 0x");
    EXPECT_DEATH(
        {
            CheckAllocator a;
            int local = 0;
            a.deallocate(&local, sizeof local, alignof(int));
        },
        "panic: check allocator: free of 0x[0-9a-f]+, which it did not hand out");
    EXPECT_DEATH(
        {
            CheckAllocator a;
            void* p = a.allocate(8, 8);
            a.deallocate(p, 16, 8);
        },
        "panic: check allocator: free of 0x[0-9a-f]+ with size 16");
}

TEST(SafetyDeathTest, EachStopPrintsItsLine) {
    std::array<int, 4> a{};
    // volatile keeps the index and the overflow from being seen at compile time, so the run-time
    // checks are what stop.
    volatile std::size_t i = 4;
    EXPECT_DEATH((void)at(a, i), "panic: index out of bounds: index 4, len 4");
    volatile std::uint32_t big = UINT32_MAX;
    EXPECT_DEATH((void)checkedAdd<std::uint32_t>(big, 1u), "panic: integer overflow");
    EXPECT_DEATH(unreachable(), "panic: reached unreachable code");
}

TEST(Safety, CheckedArithmeticInRange) {
    // Each result lands exactly on the type's maximum, on a new power of two or on zero, so
    // reaching the edge must not trip a check.
    EXPECT_EQ(checkedAdd<std::uint32_t>(4294967294u, 1u), 4294967295u);
    EXPECT_EQ(checkedMul<std::uint64_t>(1u << 31, 2u), std::uint64_t{1} << 32);
    EXPECT_EQ(checkedSub<std::uint32_t>(1u, 1u), 0u);
}

}  // namespace
