// The runner under faults, as a process: standard error that cannot be
// written, the safety stops and the check allocator's stops, an allocation
// refused to the integrator's check, and junk in the environment.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "subprocess.hpp"

namespace {

using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::runProcess;
using vesk_test::StderrMode;

ProcessResult fixture(std::vector<std::string> args, StderrMode mode = StderrMode::Pipe) {
    args.insert(args.begin(), VESK_RUNNER_FIXTURE_EXE);
    ProcessOptions options;
    options.stderr_mode = mode;
    return runProcess(args, options);
}

bool hasSummary(const std::string& err) {
    return err.find(" tests passed.\n") != std::string::npos || err.find(" failed.\n") != std::string::npos;
}

TEST(Faults, StandardErrorThatCannotBeWritten) {
    const struct {
        std::vector<std::string> argv;
        StderrMode mode;
        int exit_code;
    } cases[] = {
        {{VESK_CHECK_EXE}, StderrMode::DevFull, 0},
        {{VESK_CHECK_EXE}, StderrMode::Closed, 0},
        {{VESK_CHECK_EXE}, StderrMode::BrokenPipe, 0},  // like vesk_check 2>&1 | head -1
        // Failures, traces, a leak report and logged errors, all unwritable.
        {{VESK_RUNNER_FIXTURE_EXE, "all"}, StderrMode::DevFull, 1},
        {{VESK_RUNNER_FIXTURE_EXE, "all"}, StderrMode::Closed, 1},
        {{VESK_RUNNER_FIXTURE_EXE, "all"}, StderrMode::BrokenPipe, 1},
        {{VESK_RUNNER_FIXTURE_EXE, "pass"}, StderrMode::Closed, 0},
        {{VESK_RUNNER_FIXTURE_EXE, "pass", "--bogus"}, StderrMode::DevFull, 1},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.stderr_mode = c.mode;
        const ProcessResult r = runProcess(c.argv, options);
        const char* const redirections[] = {"", " 2>/dev/full", " 2>&-", " 2>broken-pipe"};
        const std::string what = c.argv.back() + redirections[static_cast<int>(c.mode)];
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_code, c.exit_code) << what;
        EXPECT_EQ(r.out, "") << what;
    }
    // A stop still aborts when it cannot say why.
    const ProcessResult r = fixture({"stop-index"}, StderrMode::Closed);
    EXPECT_EQ(r.signal, SIGABRT);
}

TEST(Faults, StopsAbortWithoutTheSummary) {
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"stop-index", "panic: index out of bounds: index 4, len 4\n"},
        {"stop-overflow", "panic: integer overflow\n"},
        {"stop-unreachable", "panic: reached unreachable code\n"},
        {"double-free", "panic: check allocator: double free of 0x"},
        {"foreign-free", "panic: check allocator: free of 0x"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = fixture({c.key});
        EXPECT_EQ(r.signal, SIGABRT) << c.key;
        EXPECT_TRUE(r.err.starts_with("1/1 fixture.test.")) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(hasSummary(r.err)) << r.err;
    }
    EXPECT_NE(fixture({"foreign-free"}).err.find(", which it did not hand out\n"), std::string::npos);
}

TEST(Faults, RefusedAllocationFailsTheIntegratorCheckWithoutALeak) {
    const ProcessResult r = fixture({"rk4-refused"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("1/1 fixture.test.RK4 vs exact solution, allocation refused...FAIL (OutOfMemory)\n"))
        << r.err;
    // The trace starts where the error was made and passes the named check.
    const std::size_t made = r.err.find("src/vesk_geodesic/rk4.cpp:");
    const std::size_t passed = r.err.find("src/vesk_geodesic/rk4_checks.cpp:");
    EXPECT_NE(made, std::string::npos) << r.err;
    EXPECT_NE(passed, std::string::npos) << r.err;
    EXPECT_LT(made, passed) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n0 passed; 0 skipped; 1 failed.\n")) << r.err;
    EXPECT_EQ(r.err.find("leak"), std::string::npos) << r.err;
}

// The variables the runner reads, set to junk: the run goes on and its
// report is unchanged (the progress descriptor's own table is in
// progress_fd_test.cpp).
TEST(Faults, EnvironmentJunk) {
    const std::string junk_bytes = "\x1b[2J\xff\xfe" + std::string(5000, 'j');
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"NO_COLOR", junk_bytes},
        {"CLICOLOR_FORCE", "\x1b[31m"},
        {"TERM", junk_bytes},
        {"TERM", ""},
        {"DEBUGINFOD_CACHE_PATH", junk_bytes},
        {"HOME", "/nonexistent\n"},
        {"XDG_CACHE_HOME", ""},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.set_env = {{c.name, c.value}};
        const ProcessResult r = runProcess({VESK_RUNNER_FIXTURE_EXE, "pass"}, options);
        EXPECT_EQ(r.signal, 0) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.err, "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n") << c.name;
    }
}

// Junk debug-information paths do not disturb a failing check's report.
TEST(Faults, FailingCheckWithJunkDebugPaths) {
    ProcessOptions options;
    options.set_env = {{"DEBUGINFOD_CACHE_PATH", "/proc/self/mem"}, {"XDG_CACHE_HOME", "/dev/null"}};
    const ProcessResult r = runProcess({VESK_RUNNER_FIXTURE_EXE, "tolerance"}, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("FAIL (TestExpectedApproxEqAbs)"), std::string::npos);
}

// In listen mode standard output carries the protocol: a closed or full one
// ends the runner with status 1 and its one line, never a signal.
TEST(Faults, ListenWithStandardOutputUnwritable) {
    const std::string list_checks("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
    for (const char* redirect : {">&-", ">/dev/full"}) {
        ProcessOptions options;
        options.stdin_data = list_checks;
        const std::string script = std::string("exec \"$0\" --listen=- ") + redirect;
        const ProcessResult r = runProcess({"/bin/sh", "-c", script, VESK_CHECK_EXE}, options);
        EXPECT_EQ(r.signal, 0) << redirect;
        EXPECT_EQ(r.exit_code, 1) << redirect;
        EXPECT_TRUE(r.err.starts_with("listen: cannot write to standard output")) << redirect << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << redirect;
    }
}

}  // namespace
