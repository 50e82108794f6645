// The shipped executable's table of named checks: the 29 full names, byte
// for byte and in runner order, both in its text report and in the check
// list it sends over --listen=-, and every check passing in both.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "subprocess.hpp"
#include "vesk_platform/listen.hpp"

namespace {

using namespace vesk_platform::listen;
using vesk_platform::Outcome;
using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::runProcess;

// Runner order matters: a name's position here is the index the listen test sends to run that
// check. The count 29 is also written literally in the expected report text.
const std::vector<std::string> check_names = {
    "vesk_geodesic.test.Geodesic: exact solution stays on S³",
    "vesk_geodesic.test.Geodesic: γ(0) = p",
    "vesk_geodesic.test.Geodesic: γ(π/2) = v when p ⟂ v",
    "vesk_geodesic.test.Geodesic: γ(π) = −p (antipodal point)",
    "vesk_geodesic.test.Geodesic: FS distance along geodesic",
    "vesk_geodesic.test.Geodesic: orthogonal velocity ⟂ p",
    "vesk_geodesic.test.Geodesic: RK4 vs exact solution",
    "vesk_geodesic.test.Geodesic: parallel transport preserves norm",
    "vesk_geodesic.test.Geodesic: exp/log round-trip",
    "vesk_geodesic.test.Geodesic: renormalize on S³",
    "vesk_kernel.test.HomVec4: constructors and cartesian dehomogenization",
    "vesk_kernel.test.HomVec4: normalization on S³",
    "vesk_kernel.test.HomVec4: dot product and isSamePoint",
    "vesk_kernel.test.HomVec4: antipodal check Z/2Z",
    "vesk_kernel.test.HomVec4: affine card selection",
    "vesk_kernel.test.Fubini-Study distance: known values",
    "vesk_kernel.test.PGL4: identity action",
    "vesk_kernel.test.PGL4: determinant",
    "vesk_kernel.test.PGL4: translation and scale",
    "vesk_kernel.test.PGL4: Newton-Schulz inverse",
    "vesk_kernel.test.PGL4: normalizeDet → det ≈ 1",
    "vesk_kernel.test.PGL4: rotation preserves norm",
    "vesk_kernel.test.SIMD: dot4 and normalize",
    "vesk_kernel.test.CORDIC inverse sqrt",
    "vesk_kernel.test.Resonance J = A − Aᵀ is antisymmetric",
    "vesk_kernel.test.Projector Π_Λ is idempotent: Π² = Π",
    "vesk_kernel.test.Deformed tensor product: ε=0 is standard mul",
    "vesk_kernel.test.w_from_distance / s_from_W round-trip",
    "vesk_kernel.test.PGL4 comptime: pglFromHomogeneous rejects singular",
};

// Four bytes, lowest first. For example, u32(258) gives 02 01 00 00.
std::string u32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xffu);
    return s;
}

TEST(CheckTable, TextReportNamesEveryCheckInOrder) {
    std::string expected;
    for (std::size_t i = 0; i < check_names.size(); ++i)
        expected += std::to_string(i + 1) + "/29 " + check_names[i] + "...OK\n";
    expected += "All 29 tests passed.\n";
    ProcessOptions options;
    options.unset_env = {"VESK_PROGRESS_FD"};
    const ProcessResult r = runProcess({VESK_CHECK_EXE}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
}

TEST(CheckTable, ListenListsTheSameNamesAndRunsEachByIndex) {
    // Each request is a tag, a body length and the body, all as u32. Tag 1 with an empty body asks
    // for the check list.
    std::string input = u32(1) + u32(0);  // list_checks
    // Tag 2 with a four-byte body runs the check at index i, so the checks run in list order.
    for (std::uint32_t i = 0; i < check_names.size(); ++i) input += u32(2) + u32(4) + u32(i);
    // Tag 0 with an empty body ends the session, after which the process must exit with 0.
    input += u32(0) + u32(0);  // exit
    ProcessOptions options;
    options.stdin_data = input;
    const ProcessResult r = runProcess({VESK_CHECK_EXE, "--seed=7", "--listen=-"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");

    std::vector<Frame> frames;
    std::string_view out = r.out;
    // Peels off whole frames until splitFrame finds no complete one, so any bytes left over are a
    // truncated message.
    while (const std::optional<Frame> f = splitFrame(out)) {
        frames.push_back(*f);
        out.remove_prefix(f->consumed);
    }
    EXPECT_TRUE(out.empty()) << out.size() << " bytes after the last whole message";
    // Frame 0 is counted but not examined. Frame 1 is the check list, and each later frame is one
    // result, in the order the requests were sent.
    ASSERT_EQ(frames.size(), check_names.size() + 2);
    EXPECT_EQ(frames[1].tag, 1u);
    EXPECT_EQ(decodeCheckList(frames[1].body), check_names);
    for (std::uint32_t i = 0; i < check_names.size(); ++i) {
        // Check i is expected to pass, with the remaining fields false, 0 and an empty string.
        const CheckResultMessage pass{i, Outcome::Passed, false, 0, ""};
        EXPECT_EQ(frames[i + 2].tag, 2u);
        EXPECT_EQ(decodeCheckResult(frames[i + 2].body), pass) << check_names[i];
    }
}

}  // namespace
