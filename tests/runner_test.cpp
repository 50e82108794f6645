// The check runner as a process: its report on standard error, in both
// modes, and its exit status.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_platform/runner.hpp"
#include "subprocess.hpp"

namespace {

using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::runProcess;

ProcessResult fixture(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), VESK_RUNNER_FIXTURE_EXE);
    ProcessOptions options;
    options.pseudo_terminal = terminal;
    // Plain text: no colours, no progress display or reports.
    options.unset_env = {"NO_COLOR", "CLICOLOR_FORCE", "VESK_PROGRESS_FD"};
    options.set_env = {{"TERM", "dumb"}};
    ProcessResult r = runProcess(args, options);
    std::erase(r.err, '\r');
    return r;
}

// Trace and leak lines carry paths and addresses; replace them by markers. A
// trace location is followed by its source line and a caret.
std::string normalized(const std::string& text) {
    static const std::regex trace_line(R"(^/[^\n]*:[0-9]+:[0-9]+: in [^\n]*\n[^\n]*\n[ \t]*\^$)",
                                       std::regex::multiline);
    static const std::regex leak_line(R"(^leak: ([0-9]+) bytes at 0x[0-9a-f]+ still allocated, allocated at:$)",
                                      std::regex::multiline);
    static const std::regex frame_line(R"(^[^\n]*\[0x[0-9a-f]+\]$\n)", std::regex::multiline);
    std::string s = std::regex_replace(text, trace_line, "<trace>");
    s = std::regex_replace(s, leak_line, "leak: $1 bytes <at>");
    return std::regex_replace(s, frame_line, "");
}

TEST(Runner, ReportWhenNotATerminal) {
    const ProcessResult r = fixture({"all"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(normalized(r.err),
              "1/7 fixture.test.passes...OK\n"
              "2/7 fixture.test.fails a tolerance...actual 1.5e0, not within absolute tolerance 2.5e-1 of "
              "expected 1e0\n"
              "FAIL (TestExpectedApproxEqAbs)\n"
              "<trace>\n<trace>\n"
              "3/7 fixture.test.fails an expectation...FAIL (TestUnexpectedResult)\n"
              "<trace>\n<trace>\n"
              "4/7 fixture.test.skips...SKIP\n"
              "5/7 fixture.test.leaks...OK\n"
              "leak: 24 bytes <at>\n"
              "6/7 fixture.test.logs an error...error: something went wrong\n"
              "OK\n"
              "7/7 fixture.test.prints then passes...a message\n"
              "OK\n"
              "4 passed; 1 skipped; 2 failed.\n"
              "1 errors were logged.\n"
              "1 tests leaked memory.\n");
}

TEST(Runner, TraceNamesTheFailingCheckInnermostFirst) {
    const ProcessResult r = fixture({"tolerance"});
    const std::regex expected(
        "FAIL \\(TestExpectedApproxEqAbs\\)\n"
        "/[^\n]*src/vesk_platform/check\\.cpp:[0-9]+:[0-9]+: in [^\n]*approxEqAbs[^\n]*\n[^\n]*\n *\\^\n"
        "/[^\n]*tests/runner_fixture\\.cpp:[0-9]+:[0-9]+: in [^\n]*failsTolerance\\(\\)\n");
    EXPECT_TRUE(std::regex_search(r.err, expected)) << r.err;
}

TEST(Runner, TerminalShowsOnlySkipFailAndSummary) {
    const ProcessResult r = fixture({"all"}, /*terminal=*/true);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(normalized(r.err),
              "2/7 fixture.test.fails a tolerance...actual 1.5e0, not within absolute tolerance 2.5e-1 of "
              "expected 1e0\n"
              "FAIL (TestExpectedApproxEqAbs)\n"
              "<trace>\n<trace>\n"
              "3/7 fixture.test.fails an expectation...FAIL (TestUnexpectedResult)\n"
              "<trace>\n<trace>\n"
              "4/7 fixture.test.skips...SKIP\n"
              "5/7 fixture.test.leaks...OK\n"
              "leak: 24 bytes <at>\n"
              "6/7 fixture.test.logs an error...error: something went wrong\n"
              "OK\n"
              "7/7 fixture.test.prints then passes...a message\n"
              "OK\n"
              "4 passed; 1 skipped; 2 failed.\n"
              "1 errors were logged.\n"
              "1 tests leaked memory.\n");
}

TEST(Runner, SummaryAndExitStatus) {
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
            EXPECT_TRUE(r.err.ends_with(c.summary)) << c.table << ":\n" << r.err;
        }
    }
}

TEST(Runner, QuietPassesLeaveNothingOnATerminal) {
    const ProcessResult r = fixture({"pass"}, /*terminal=*/true);
    EXPECT_EQ(r.err, "All 1 tests passed.\n");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Runner, CommandLine) {
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* err;  // whole standard error, or a prefix when it ends in "*"
    } cases[] = {
        {{"--seed=0"}, 0, "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--seed=4294967295"}, 0, "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--cache-dir"}, 0, "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--cache-dir=/tmp/x", "--cache-dir-anything"}, 0, "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--frobnicate"}, 1, "unrecognized command line argument: --frobnicate\n"},
        {{"--seed=1", "extra"}, 1, "unrecognized command line argument: extra\n"},
        {{"--seed="}, 1, "invalid --seed value '': expected an unsigned 32-bit decimal number\n"},
        {{"--seed=4294967296"}, 1, "invalid --seed value '4294967296': *"},
        {{"--seed=-1"}, 1, "invalid --seed value '-1': *"},
        {{"--seed=+1"}, 1, "invalid --seed value '+1': *"},
        {{"--seed=0x10"}, 1, "invalid --seed value '0x10': *"},
        {{"--seed=12 "}, 1, "invalid --seed value '12 ': *"},
        {{"--seed=\x1b[31m"}, 1, "invalid --seed value '\\x1b[31m': *"},
        {{std::string(5000, 'a')}, 1, "unrecognized command line argument: aaaa*"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"pass"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = fixture(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
        const std::string expected = c.err;
        if (expected.ends_with('*')) {
            EXPECT_TRUE(r.err.starts_with(expected.substr(0, expected.size() - 1))) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_LT(r.err.size(), 200u);
        } else {
            EXPECT_EQ(r.err, expected);
        }
    }
}

TEST(Runner, ParsedSeed) {
    const std::string_view args[] = {"--seed=123", "--cache-dir=x"};
    const auto parsed = vesk_platform::parseRunnerArgs(args);
    ASSERT_FALSE(parsed.error);
    EXPECT_EQ(parsed.args.seed, 123u);
}

TEST(Runner, ShippedExecutablePassesEveryCheck) {
    const ProcessResult r = runProcess({VESK_CHECK_EXE});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines;
    std::string line;
    for (char ch : r.err) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    ASSERT_GE(lines.size(), 2u);
    const std::string summary = lines.back();
    lines.pop_back();
    EXPECT_EQ(summary, "All " + std::to_string(lines.size()) + " tests passed.");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix = std::to_string(i + 1) + "/" + std::to_string(lines.size()) + " ";
        EXPECT_TRUE(lines[i].starts_with(prefix)) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("...OK")) << lines[i];
    }
}

}  // namespace
