// The check runner as a process: its report on standard error, in both
// modes, and its exit status.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_text.hpp"
#include "subprocess.hpp"
#include "vesk_platform/runner.hpp"

namespace {

using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::normalizedReport;
using vesk_test::runProcess;

// Runs the fixture program with the given arguments after its path, which comes from the macro
// VESK_RUNNER_FIXTURE_EXE. With terminal set, standard output and standard error share one
// pseudo-terminal; otherwise each is a separate pipe. This lets the same check table be compared
// in both modes.
ProcessResult fixture(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), VESK_RUNNER_FIXTURE_EXE);
    ProcessOptions options;
    options.pseudo_terminal = terminal;
    // Plain text: no colours, no progress display or reports.
    options.unset_env = {"NO_COLOR", "CLICOLOR_FORCE", "VESK_PROGRESS_FD"};
    // TERM is set the same way in both modes, so the only difference between a pipe run and a
    // terminal run is what standard error is attached to.
    options.set_env = {{"TERM", "dumb"}};
    ProcessResult r = runProcess(args, options);
    // By default a pseudo-terminal turns each "\n" the child writes into "\r\n". Dropping every
    // '\r' lets terminal and pipe output match one expected text.
    std::erase(r.err, '\r');
    return r;
}

// The outcomes of "all", with a pipe or a terminal for standard error: on a
// terminal a quiet pass leaves no line.
TEST(Runner, ReportOfEveryOutcome) {
    // From the second check on, the report is the same in both modes. Counting the outcomes:
    // passes, leaks, logs an error and prints then passes make 4 passed; skips makes 1 skipped;
    // the two fails make 2 failed, for 7 in all. The <trace>, <at> and <frames> tokens must be
    // what normalizedReport leaves in place of the raw locations.
    const std::string rest =
        "2/7 fixture.test.fails a tolerance...actual 1.5e0, not within absolute tolerance 2.5e-1 of "
        "expected 1e0\n"
        "FAIL (TestExpectedApproxEqAbs)\n"
        "<trace>\n<trace>\n"
        "3/7 fixture.test.fails an expectation...FAIL (TestUnexpectedResult)\n"
        "<trace>\n<trace>\n"
        "4/7 fixture.test.skips...SKIP\n"
        "5/7 fixture.test.leaks...OK\n"
        "leak: 24 bytes <at>\n<frames>\n"
        "6/7 fixture.test.logs an error...error: something went wrong\n"
        "OK\n"
        "7/7 fixture.test.prints then passes...a message\n"
        "OK\n"
        "4 passed; 1 skipped; 2 failed.\n"
        "1 errors were logged.\n"
        "1 tests leaked memory.\n";
    for (const bool terminal : {false, true}) {
        const ProcessResult r = fixture({"all"}, terminal);
        // Both failing checks already force status 1; the logged error and the leak would force it
        // too, as SummaryAndExitStatus shows.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(normalizedReport(r.err), (terminal ? "" : "1/7 fixture.test.passes...OK\n") + rest)
            << (terminal ? "terminal" : "pipe");
    }
}

TEST(Runner, TraceNamesTheFailingCheckInnermostFirst) {
    // Only the "tolerance" table runs, so its single FAIL line is the one searched for.
    const ProcessResult r = fixture({"tolerance"});
    const std::vector<std::string> lines = vesk_test::splitLines(r.err);
    // When the line is missing, fail equals lines.end() and the distance below is 0, so the
    // assertion stops the test before any fail[i] is read.
    const auto fail = std::find(lines.begin(), lines.end(), "FAIL (TestExpectedApproxEqAbs)");
    // At least five lines are needed from the FAIL line on: fail[1] is the innermost location,
    // fail[3] its caret line and fail[4] the next location out. fail[2] is not inspected.
    ASSERT_TRUE(lines.end() - fail > 4) << r.err;
    const auto inner = vesk_test::parseLocation(fail[1]);
    ASSERT_TRUE(inner) << fail[1];
    // The innermost frame is the library's own approxEqAbs in check.cpp, reported by absolute
    // path. The fixture's frame only needs the right path suffix.
    EXPECT_TRUE(inner->file.starts_with("/") && inner->file.ends_with("src/vesk_platform/check.cpp")) << fail[1];
    EXPECT_NE(inner->function.find("approxEqAbs"), std::string::npos) << fail[1];
    EXPECT_TRUE(vesk_test::isCaretLine(fail[3])) << fail[3];
    // The next location out must be the fixture's own check function, which shows the order runs
    // inward to outward.
    const auto outer = vesk_test::parseLocation(fail[4]);
    ASSERT_TRUE(outer) << fail[4];
    EXPECT_TRUE(outer->file.ends_with("tests/runner_fixture.cpp")) << fail[4];
    EXPECT_TRUE(outer->function.ends_with("failsTolerance()")) << fail[4];
}

// Past the recorded limit the trace ends with how many locations it lost.
TEST(Runner, TraceLongerThanItsLimit) {
    const ProcessResult r = fixture({"deep"});
    EXPECT_EQ(r.exit_code, 1);
    std::string expected = "1/1 fixture.test.fails forty levels down...FAIL (TestUnexpectedResult)\n";
    // Each <trace> line stands for one recorded location. 32 are kept and 9 are reported as lost,
    // so the failure was 41 locations deep.
    for (int i = 0; i < 32; ++i) expected += "<trace>\n";
    expected += "(9 more locations not recorded)\n0 passed; 0 skipped; 1 failed.\n";
    EXPECT_EQ(normalizedReport(r.err), expected);
}

// A leak report names where the block was allocated: a backtrace through
// the check and the runner that called it.
TEST(Runner, LeakReportCarriesItsAllocationFrames) {
    const ProcessResult r = fixture({"leak"});
    const std::vector<std::string> lines = vesk_test::splitLines(r.err);
    // lines[0] is the check's own line, lines[1] the leak line and lines[2] onward the allocation
    // frames.
    ASSERT_GE(lines.size(), 3u) << r.err;
    EXPECT_TRUE(vesk_test::leakBytes(lines[1])) << lines[1];
    std::size_t frames = 0;
    bool runner_seen = false;
    // Frames are counted only while consecutive lines look like frames, so the summary lines after
    // them are not counted.
    for (std::size_t i = 2; i < lines.size() && vesk_test::isLeakFrame(lines[i]); ++i) {
        ++frames;
        // At least one frame must name runOneCheck, the runner code that called the check.
        runner_seen = runner_seen || lines[i].find("runOneCheck") != std::string::npos;
    }
    EXPECT_GE(frames, 3u) << r.err;
    EXPECT_TRUE(runner_seen) << r.err;
}

// A live block of no bytes is still a block its check never returned.
TEST(Runner, LiveZeroByteBlockIsALeak) {
    for (const bool terminal : {false, true}) {
        // Exit status 1 comes only from the leak, since the check itself passes; the expected text
        // holds in both modes.
        const ProcessResult r = fixture({"zero-byte"}, terminal);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(normalizedReport(r.err),
                  "1/1 fixture.test.leaks a zero-byte block...OK\n"
                  "leak: 0 bytes <at>\n<frames>\n"
                  "All 1 tests passed.\n"
                  "1 tests leaked memory.\n")
            << (terminal ? "terminal" : "pipe");
    }
}

TEST(Runner, SummaryAndExitStatus) {
    // Each case names a fixture table, the tail the report must end with, and the exit status
    // expected.
    const struct {
        const char* table;
        const char* summary;
        int exit_code;
    } cases[] = {
        {"pass", "All 1 tests passed.\n", 0},
        {"pass print", "All 2 tests passed.\n", 0},
        {"pass skip", "1 passed; 1 skipped; 0 failed.\n", 0},  // a skip does not count against
        {"expect", "0 passed; 0 skipped; 1 failed.\n", 1},
        {"log", "All 1 tests passed.\n1 errors were logged.\n", 1},
        {"leak", "All 1 tests passed.\n1 tests leaked memory.\n", 1},
    };
    for (const auto& c : cases) {
        for (bool terminal : {false, true}) {
            const ProcessResult r = fixture({c.table}, terminal);
            EXPECT_EQ(r.exit_code, c.exit_code) << c.table;
            // Only the ending is compared, so the per-check lines above the summary may differ
            // between terminal and pipe.
            EXPECT_TRUE(r.err.ends_with(c.summary)) << c.table << ":\n" << r.err;
        }
    }
}

// What the runner accepts on its command line, and the one short line for
// what it refuses (a long argument is cut; no check runs).
TEST(Runner, CommandLine) {
    const std::string passed = "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n";
    const std::string long_junk(131071, 'x');  // the longest single argument Linux passes
    // Fifty thousand copies of a valid seed show that a repeated flag is accepted and that a very
    // large argument vector still parses.
    const std::vector<std::string> many_good(50000, "--seed=7");
    std::vector<std::string> many_then_bad = many_good;
    // Only the last argument differs, by a trailing space, so the error appears after 49,999 good
    // parses; the message quotes '7 ', the bad value.
    many_then_bad.back() = "--seed=7 ";
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string err;  // whole standard error, or its first line when it ends in "*"
    } cases[] = {
        {{"--seed=0"}, 0, passed},
        {{"--seed=4294967295"}, 0, passed},
        {{"--cache-dir"}, 0, passed},
        {{"--cache-dir=/tmp/x", "--cache-dir-anything"}, 0, passed},
        {{"--cache-dir=" + std::string(131000, 'd')}, 0, passed},
        {many_good, 0, passed},
        {{"--listen=-"}, 0, ""},  // serves the protocol; stdin is empty
        {{"--frobnicate"}, 1, "unrecognized command line argument: --frobnicate\n"},
        {{"--seed=1", "extra"}, 1, "unrecognized command line argument: extra\n"},
        {{""}, 1, "unrecognized command line argument: \n"},
        {{"--listen"}, 1, "unrecognized command line argument: --listen\n"},
        {{"--listen="}, 1, "unrecognized command line argument: --listen=\n"},
        {{"--listen=x"}, 1, "unrecognized command line argument: --listen=x\n"},
        {{"--listen=-x"}, 1, "unrecognized command line argument: --listen=-x\n"},
        {{"--listenx"}, 1, "unrecognized command line argument: --listenx\n"},
        {{"--listen=--"}, 1, "unrecognized command line argument: --listen=--\n"},
        {{"--seed="}, 1, "invalid --seed value '': expected an unsigned 32-bit decimal number\n"},
        {{"--seed=4294967296"}, 1, "invalid --seed value '4294967296': *"},
        {{"--seed=18446744073709551616"}, 1, "invalid --seed value '18446744073709551616': *"},
        {{"--seed=-1"}, 1, "invalid --seed value '-1': *"},
        {{"--seed=+1"}, 1, "invalid --seed value '+1': *"},
        {{"--seed=0x10"}, 1, "invalid --seed value '0x10': *"},
        {{"--seed=12 "}, 1, "invalid --seed value '12 ': *"},
        {{"--seed= 12"}, 1, "invalid --seed value ' 12': *"},
        {{"--seed=12abc"}, 1, "invalid --seed value '12abc': *"},
        {{"--seed=1e3"}, 1, "invalid --seed value '1e3': *"},
        {{"--seed=1", "--seed=x"}, 1, "invalid --seed value 'x': *"},  // a second seed wins nothing
        {{"--seed=\x1b[31m"}, 1, "invalid --seed value '\\x1b[31m': *"},
        {{"--seed=" + std::string(100000, '1')}, 1, "invalid --seed value '1111*"},
        {many_then_bad, 1, "invalid --seed value '7 ': *"},
        {{std::string(5000, 'a')}, 1, "unrecognized command line argument: aaaa*"},
        {{long_junk}, 1, "unrecognized command line argument: xxxx*"},
    };
    for (const auto& c : cases) {
        // The table name "pass" always comes first, so each case's arguments are the runner's
        // flags after it.
        std::vector<std::string> args = {"pass"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = fixture(args);
        // The label is cut to 40 characters and marked " ..." when there are more arguments, so
        // failure messages stay short even for the 131071-byte case.
        const std::string what = c.args[0].substr(0, 40) + (c.args.size() > 1 ? " ..." : "");
        // A nonzero signal would mean the runner died on its input rather than refusing it.
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_code, c.exit_code) << what;
        // For "*" cases, the report must start with the prefix, be exactly one line (its only '\n'
        // is the last byte) and stay under 200 bytes. A 100000-digit seed or a 131071-byte
        // argument must therefore be cut, and an escape byte appears as the text "\x1b".
        if (c.err.ends_with('*')) {
            EXPECT_TRUE(r.err.starts_with(c.err.substr(0, c.err.size() - 1))) << what << ": " << r.err.substr(0, 200);
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what;
            EXPECT_LT(r.err.size(), 200u) << what;
        } else {
            EXPECT_EQ(r.err, c.err) << what;
        }
    }
}

TEST(Runner, ParsedArguments) {
    const std::string_view args[] = {"--seed=123", "--cache-dir=x", "--listen=-"};
    // The parser takes only runner flags, without a program name or table name, as string_views.
    const auto parsed = vesk_platform::parseRunnerArgs(args);
    ASSERT_FALSE(parsed.error);
    EXPECT_EQ(parsed.args.seed, 123u);
    EXPECT_TRUE(parsed.args.listen);
    // The first two arguments alone leave out "--listen=-", so listen stays false while the rest
    // parse as before.
    const auto plain = vesk_platform::parseRunnerArgs(std::span(args, 2));
    ASSERT_FALSE(plain.error);
    EXPECT_FALSE(plain.args.listen);
}

}  // namespace
