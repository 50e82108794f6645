// The shipped executable's report: the geodesic checks come first, in table
// order, and the whole run passes.
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CheckReport, GeodesicChecksLeadTheTable) {
    const char* const geodesic_names[] = {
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
    };
    // Standard error into the pipe, standard output discarded.
    const std::string command = std::string("'") + VESK_CHECK_EXE + "' 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;

    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    ASSERT_GT(lines.size(), 10u) << output;
    // The count follows the first "1/".
    const std::string& first = lines[0];
    ASSERT_TRUE(first.starts_with("1/")) << first;
    const std::string count = first.substr(2, first.find(' ') - 2);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lines[i], std::to_string(i + 1) + "/" + count + " " + geodesic_names[i] + "...OK");
    EXPECT_EQ(lines.back(), "All " + count + " tests passed.");
    EXPECT_EQ(lines.size(), std::stoul(count) + 1) << output;
}

}  // namespace
