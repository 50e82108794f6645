// The listen protocol: the message reader and coding, the runner serving it
// end to end, its answers to bad input, the parent program, and CTest
// running tests the parent wrote.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_text.hpp"
#include "subprocess.hpp"
#include "vesk_platform/listen.hpp"

namespace {

using namespace vesk_platform::listen;
using vesk_platform::NamedCheck;
using vesk_platform::Outcome;
using vesk_test::ProcessOptions;
using vesk_test::ProcessResult;
using vesk_test::runProcess;

// Writes v as four bytes, least significant first, so u32(1) is "\x01\x00\x00\x00". Read back the
// same way, the first four bytes of "GARBAGE!" ("GARB") give 0x42524147 = 1112686919, the tag that
// the garbage cases below expect.
std::string u32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xffu);
    return s;
}

// A message header is eight bytes: the tag, then the body length, each in the little-endian form
// of u32.
std::string header(std::uint32_t tag, std::uint32_t length) { return u32(tag) + u32(length); }

// Tags from the parent are 0 exit, 1 list and 2 run. The runner's replies reuse 0, 1 and 2 for
// hello, check list and check result, so a tag means something only in the direction it travels.
const std::string exit_msg = header(0, 0);
const std::string list_msg = header(1, 0);
// The run_check body is exactly four bytes, the index, so its header always declares length 4.
std::string run(std::uint32_t index) { return header(2, 4) + u32(index); }

// Holds its own copy of the body, so the messages stay usable after the next splitFrame call moves
// past them.
struct Message {
    std::uint32_t tag;
    std::string body;
};

// Splits a whole standard output into messages; fails the test on bytes
// that do not form whole messages.
std::vector<Message> messages(std::string_view out) {
    // splitFrame yields a frame only when the whole header and body are present, and consumed
    // tells how far to advance.
    std::vector<Message> all;
    while (std::optional<Frame> f = splitFrame(out)) {
        all.push_back({f->tag, std::string(f->body)});
        out.remove_prefix(f->consumed);
    }
    // Anything left here is a partial frame or stray text that reached standard output outside the
    // protocol.
    EXPECT_TRUE(out.empty()) << out.size() << " bytes after the last whole message";
    return all;
}

// The runner's own arguments follow the executable, and "--listen=-" is appended last. For the
// listen fixture this keeps the table selector in argv[1], where its main expects it.
ProcessResult listenTo(const std::string& exe, std::vector<std::string> args, std::string input) {
    args.insert(args.begin(), exe);
    args.emplace_back("--listen=-");
    ProcessOptions options;
    options.stdin_data = std::move(input);
    return runProcess(args, options);
}

using vesk_test::normalizedReport;

// Splits a whole stream into its lines through the shared test helper.
std::vector<std::string> lines(const std::string& text) { return vesk_test::splitLines(text); }

// Each case gives readParentMessage the bytes, whether input has ended, and the table size. The
// expected status and fault text are exact; consumed and index are compared only for a whole
// message.
TEST(ListenReader, Messages) {
    // A run_check header claiming UINT32_MAX body bytes with no body after it; it must be rejected
    // from the header alone.
    const std::string huge = header(2, UINT32_MAX);
    const struct {
        std::string bytes;
        bool at_end;
        // The table size the run index is checked against: the index must be below it, so run(6)
        // is accepted with 7 checks and run(7) is not.
        std::size_t checks;
        ReadStatus status;
        std::size_t consumed;  // of a message
        std::uint32_t index;
        // The exact text the reader reports; empty for every status except Bad.
        const char* fault;
    } cases[] = {
        {"", false, 7, ReadStatus::NeedMore, 0, 0, ""},
        {"", true, 7, ReadStatus::End, 0, 0, ""},
        {exit_msg, false, 7, ReadStatus::Message, 8, 0, ""},
        {list_msg + exit_msg, true, 7, ReadStatus::Message, 8, 0, ""},  // only the first
        {run(6), false, 7, ReadStatus::Message, 12, 6, ""},
        {run(7), false, 7, ReadStatus::Bad, 0, 0, "run_check index 7 outside the table of 7 checks"},
        {run(29), false, 29, ReadStatus::Bad, 0, 0, "run_check index 29 outside the table of 29 checks"},
        {run(UINT32_MAX), false, 29, ReadStatus::Bad, 0, 0, "run_check index 4294967295 outside the table of 29 checks"},
        {run(0), false, 0, ReadStatus::Bad, 0, 0, "run_check index 0 outside the table of 0 checks"},
        // A header is judged as soon as it is whole, before any body.
        {header(7, 0), false, 7, ReadStatus::Bad, 0, 0, "unknown message tag 7"},
        {header(3, 4), false, 7, ReadStatus::Bad, 0, 0, "unknown message tag 3"},
        {header(UINT32_MAX, UINT32_MAX), false, 7, ReadStatus::Bad, 0, 0, "unknown message tag 4294967295"},
        {header(0, 1), false, 7, ReadStatus::Bad, 0, 0, "body length 1 wrong for exit (expected 0)"},
        {header(1, 4), false, 7, ReadStatus::Bad, 0, 0, "body length 4 wrong for list_checks (expected 0)"},
        {header(2, 3), false, 7, ReadStatus::Bad, 0, 0, "body length 3 wrong for run_check (expected 4)"},
        {header(2, 5) + u32(0) + "x", false, 7, ReadStatus::Bad, 0, 0, "body length 5 wrong for run_check (expected 4)"},
        {header(2, 1u << 20), false, 7, ReadStatus::Bad, 0, 0, "body length 1048576 wrong for run_check (expected 4)"},
        {header(1, (1u << 20) + 1), false, 7, ReadStatus::Bad, 0, 0,
         "body length 1048577 above the limit of 1048576 bytes"},
        {huge, false, 7, ReadStatus::Bad, 0, 0, "body length 4294967295 above the limit of 1048576 bytes"},
        {exit_msg.substr(0, 5), false, 7, ReadStatus::NeedMore, 0, 0, ""},
        {exit_msg.substr(0, 5), true, 7, ReadStatus::Bad, 0, 0, "input ended inside a message header (5 of 8 bytes)"},
        {run(1).substr(0, 10), false, 7, ReadStatus::NeedMore, 0, 0, ""},
        {run(1).substr(0, 10), true, 7, ReadStatus::Bad, 0, 0, "input ended inside a run_check body (2 of 4 bytes)"},
        {"GARBAGE!", false, 7, ReadStatus::Bad, 0, 0, "unknown message tag 1112686919"},
    };
    // The fault text is streamed with the status expectation so that a failing case names itself.
    for (const auto& c : cases) {
        const ReadResult r = readParentMessage(c.bytes, c.at_end, c.checks);
        EXPECT_EQ(r.status, c.status) << c.fault;
        EXPECT_EQ(r.fault, c.fault);
        if (c.status == ReadStatus::Message) {
            EXPECT_EQ(r.consumed, c.consumed);
            EXPECT_EQ(r.message.index, c.index);
        }
    }
}

// Each prefix of a valid message, from 1 to size-1 bytes, must wait for more input while input may
// continue. Once input has ended, the same prefix is Bad with an "input ended inside a ..." fault.
TEST(ListenReader, EveryPrefixWaitsOrEndsInsideTheMessage) {
    for (const std::string& whole : {exit_msg, list_msg, run(3)}) {
        const ReadResult r = readParentMessage(whole, false, 7);
        ASSERT_EQ(r.status, ReadStatus::Message);
        EXPECT_EQ(r.consumed, whole.size());
        // Encoding the decoded message must reproduce the input bytes exactly, which makes reading
        // and encoding inverses on valid messages.
        EXPECT_EQ(encodeParentMessage(r.message), whole);
        for (std::size_t n = 1; n < whole.size(); ++n) {
            const std::string prefix = whole.substr(0, n);
            EXPECT_EQ(readParentMessage(prefix, false, 7).status, ReadStatus::NeedMore) << n;
            const ReadResult ended = readParentMessage(prefix, true, 7);
            EXPECT_EQ(ended.status, ReadStatus::Bad) << n;
            EXPECT_TRUE(ended.fault.starts_with("input ended inside a ")) << ended.fault;
        }
    }
}

// Check results make a round trip through encoding and framing under tag 2. Both extremes are
// covered: UINT32_MAX for the index and the count, and an empty or nonempty failure name.
TEST(ListenCoding, CheckResults) {
    const CheckResultMessage results[] = {
        {0, Outcome::Passed, false, 0, ""},
        {28, Outcome::Skipped, true, 3, ""},
        {UINT32_MAX, Outcome::Failed, false, UINT32_MAX, "TestExpectedApproxEqAbs"},
    };
    for (const CheckResultMessage& result : results) {
        const std::string bytes = encodeCheckResult(result);
        const std::optional<Frame> f = splitFrame(bytes);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->tag, 2u);
        EXPECT_EQ(f->consumed, bytes.size());
        EXPECT_EQ(decodeCheckResult(f->body), result);
        // Every strictly shorter body, including the empty one, must fail to decode, so no field
        // may be read past the end.
        for (std::size_t n = 0; n < f->body.size(); ++n) EXPECT_FALSE(decodeCheckResult(f->body.substr(0, n))) << n;
        // One trailing byte is also rejected: a body must be consumed exactly.
        EXPECT_FALSE(decodeCheckResult(std::string(f->body) + "x"));
    }
    // Fields out of range: outcome, leaked, the two zero bytes, a name on a pass.
    const std::string failed = u32(1) + std::string("\x02\x00\x00\x00", 4) + u32(1) + u32(1) + "E";
    // Body layout as built here: bytes 0 to 3 are the index, byte 4 the outcome, byte 5 the leaked
    // flag, bytes 6 and 7 zero, then the u32 count, the u32 name length 1 and the name "E". This
    // baseline must decode, so each mutation below fails for its own reason.
    EXPECT_TRUE(decodeCheckResult(failed));
    // Writing 3 into one byte at a time puts an unknown outcome, a leaked value that is not a
    // flag, or a nonzero padding byte into an otherwise valid body.
    for (const std::size_t at : {4u, 5u, 6u, 7u}) {
        std::string body = failed;
        body[at] = '\x03';
        EXPECT_FALSE(decodeCheckResult(body)) << at;
    }
    std::string passed_with_name = failed;
    // Outcome byte 0 marks a pass, and a pass that carries a failure name must be rejected.
    passed_with_name[4] = '\0';
    EXPECT_FALSE(decodeCheckResult(passed_with_name));
}

TEST(ListenCoding, CheckListAndHello) {
    // The check functions are null because only names are encoded. The list must keep an empty
    // name and multi-byte UTF-8 unchanged.
    const NamedCheck table[] = {{"a.test.x", nullptr}, {"", nullptr}, {"k.test.γ(π/2) = v; ⟂ S³", nullptr}};
    const std::string list = encodeCheckList(table);
    const std::optional<Frame> f = splitFrame(list);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tag, 1u);
    const auto names = decodeCheckList(f->body);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"a.test.x", "", "k.test.γ(π/2) = v; ⟂ S³"}));
    // One extra byte and one missing byte are both rejected, so the count and lengths must account
    // for the body exactly.
    EXPECT_FALSE(decodeCheckList(std::string(f->body) + "x"));
    EXPECT_FALSE(decodeCheckList(f->body.substr(0, f->body.size() - 1)));
    EXPECT_FALSE(decodeCheckList(u32(UINT32_MAX) + u32(0)));  // a count the body cannot hold

    // The hello body is the string length 12 followed by the 12 bytes, so the header declares 4 +
    // 12 = 16.
    EXPECT_EQ(encodeHello(), header(0, 16) + u32(12) + "vesk-check 1");
    const std::string hello_bytes = encodeHello();
    const std::optional<Frame> hello = splitFrame(hello_bytes);
    ASSERT_TRUE(hello);
    EXPECT_EQ(decodeHello(hello->body), "vesk-check 1");
    // A declared length of 13 over 12 available bytes must fail instead of reading past the body.
    EXPECT_FALSE(decodeHello(u32(13) + "vesk-check 1"));
}

// Sends list, a run for each of the seven runner fixture checks, then exit, and expects the
// answers in that order.
TEST(Listen, EveryOutcomeEndToEnd) {
    std::string input = list_msg;
    for (std::uint32_t i = 0; i < 7; ++i) input += run(i);
    input += exit_msg;
    const ProcessResult r = listenTo(VESK_RUNNER_FIXTURE_EXE, {"all"}, input);
    // The exit status stays 0 although two checks fail: in listen mode outcomes travel in the
    // messages, not in the status.
    EXPECT_EQ(r.exit_code, 0);

    const std::vector<Message> got = messages(r.out);
    // Hello, the check list, and one result per run: 1 + 1 + 7 = 9.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0].tag, 0u);
    EXPECT_EQ(decodeHello(got[0].body), "vesk-check 1");
    EXPECT_EQ(got[1].tag, 1u);
    EXPECT_EQ(decodeCheckList(got[1].body),
              (std::vector<std::string>{"fixture.test.passes", "fixture.test.fails a tolerance",
                                        "fixture.test.fails an expectation", "fixture.test.skips",
                                        "fixture.test.leaks", "fixture.test.logs an error",
                                        "fixture.test.prints then passes"}));
    // The fields are index, outcome, leaked flag, count and failure name. The count is 1 only for
    // the check that logs an error.
    const CheckResultMessage expected[] = {
        {0, Outcome::Passed, false, 0, ""},
        {1, Outcome::Failed, false, 0, "TestExpectedApproxEqAbs"},
        {2, Outcome::Failed, false, 0, "TestUnexpectedResult"},
        {3, Outcome::Skipped, false, 0, ""},
        {4, Outcome::Passed, true, 0, ""},
        {5, Outcome::Passed, false, 1, ""},  // the leak before does not carry over
        {6, Outcome::Passed, false, 0, ""},  // nor the logged error
    };
    // Results start at got[2], after hello and the check list.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(got[i + 2].tag, 2u);
        EXPECT_EQ(decodeCheckResult(got[i + 2].body), expected[i]) << i;
    }
    // Standard error as in a normal run, without the count lines or summary.
    EXPECT_EQ(normalizedReport(r.err),
              "actual 1.5e0, not within absolute tolerance 2.5e-1 of expected 1e0\n"
              "<trace>\n<trace>\n"
              "<trace>\n<trace>\n"
              "leak: 24 bytes <at>\n<frames>\n"
              "error: something went wrong\n"
              "a message\n");
}

TEST(Listen, StandardOutputCarriesOnlyMessages) {
    // Only run(0) is sent, with no list request, so standard output should hold hello and one
    // result.
    const ProcessResult r = listenTo(VESK_LISTEN_FIXTURE_EXE, {"stdout"}, run(0));
    EXPECT_EQ(r.exit_code, 0);
    // The text the check printed with printf shows up on standard error, leaving standard output
    // to the protocol alone.
    EXPECT_EQ(r.err, "written to standard output\n");
    const std::vector<Message> got = messages(r.out);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(decodeCheckResult(got[1].body), (CheckResultMessage{0, Outcome::Passed, false, 0, ""}));
}

// What a check writes, to standard output or standard error, reaches the
// parent before the check's result: with both streams on one pipe the bytes
// arrive in that order.
ProcessResult listenOnOnePipe(const std::string& exe, const std::string& table, std::string input) {
    ProcessOptions options;
    options.stdin_data = std::move(input);
    // The shell receives the executable as $0 and the table as $1. exec replaces the shell, so the
    // exit status and any signal are the runner's own, and 2>&1 merges both streams onto the
    // captured pipe.
    return runProcess({"/bin/sh", "-c", "exec \"$0\" \"$1\" --listen=- 2>&1", exe, table}, options);
}

TEST(Listen, CheckOutputArrivesBeforeItsResult) {
    const ProcessResult r = listenOnOnePipe(VESK_LISTEN_FIXTURE_EXE, "stdout", run(0));
    EXPECT_EQ(r.exit_code, 0);
    // The merged pipe must hold exactly hello, then the check's printed line, then its result,
    // with nothing between or after.
    EXPECT_EQ(r.out, encodeHello() + "written to standard output\n" +
                         encodeCheckResult({0, Outcome::Passed, false, 0, ""}));

    // The "leak print" selector picks the runner fixture's leaking check and its printing check;
    // run(0) and run(1) run them in that order.
    const ProcessResult both = listenOnOnePipe(VESK_RUNNER_FIXTURE_EXE, "leak print", run(0) + run(1));
    EXPECT_EQ(both.exit_code, 0);
    const std::string& out = both.out;
    // Searched unnormalized, so the raw "at 0x" address prefix is matched.
    const std::size_t leak = out.find("leak: 24 bytes at 0x");
    const std::size_t first = out.find(encodeCheckResult({0, Outcome::Passed, true, 0, ""}));
    const std::size_t message = out.find("a message\n");
    const std::size_t second = out.find(encodeCheckResult({1, Outcome::Passed, false, 0, ""}));
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_TRUE(out.starts_with(encodeHello()));
    EXPECT_LT(leak, first) << out;
    // The last "]\n" before the first result lies after the leak line, so the leak's frame listing
    // also finishes before the result is written.
    EXPECT_GT(out.rfind("]\n", first), leak) << out;  // the leak's frames too
    EXPECT_LT(first, message) << out;
    EXPECT_LT(message, second) << out;
    // End of input stops the runner, so nothing follows the second result.
    EXPECT_TRUE(out.ends_with(encodeCheckResult({1, Outcome::Passed, false, 0, ""}))) << out;
}

// Each case gives the runner's input bytes, the number of answers expected after hello, the exit
// status and its standard error. Clean ends of input, with or without exit, give status 0; a bad
// message gives status 1 and one "listen: " line.
TEST(Listen, EndsOfInputAndBadInput) {
    const struct {
        const char* exe;
        std::string input;
        std::size_t answers;  // messages after hello
        int exit_code;
        const char* err;  // whole standard error, or a prefix when it ends in "*"
    } cases[] = {
        {VESK_RUNNER_FIXTURE_EXE, "", 0, 0, ""},
        {VESK_RUNNER_FIXTURE_EXE, list_msg + run(0), 2, 0, ""},
        {VESK_RUNNER_FIXTURE_EXE, exit_msg + "never read", 0, 0, ""},
        {VESK_RUNNER_FIXTURE_EXE, header(7, 0), 0, 1, "listen: unknown message tag 7\n"},
        {VESK_RUNNER_FIXTURE_EXE, list_msg + header(0, 1) + "x", 1, 1, "listen: body length 1 wrong for exit (expected 0)\n"},
        {VESK_RUNNER_FIXTURE_EXE, header(2, 3) + "abc", 0, 1, "listen: body length 3 wrong for run_check (expected 4)\n"},
        {VESK_RUNNER_FIXTURE_EXE, header(2, UINT32_MAX), 0, 1,
         "listen: body length 4294967295 above the limit of 1048576 bytes\n"},
        {VESK_RUNNER_FIXTURE_EXE, run(0) + run(1), 1, 1, "listen: run_check index 1 outside the table of 1 checks\n"},
        {VESK_CHECK_EXE, run(29), 0, 1, "listen: run_check index 29 outside the table of *"},
        {VESK_RUNNER_FIXTURE_EXE, list_msg + std::string("\x01\x00\x00", 3), 1, 1,
         "listen: input ended inside a message header (3 of 8 bytes)\n"},
        {VESK_RUNNER_FIXTURE_EXE, header(2, 4) + "\x01", 0, 1, "listen: input ended inside a run_check body (1 of 4 bytes)\n"},
        {VESK_RUNNER_FIXTURE_EXE, "GARBAGE! and more garbage", 0, 1, "listen: unknown message tag 1112686919\n"},
        {VESK_RUNNER_FIXTURE_EXE, std::string(64, '\xff'), 0, 1, "listen: unknown message tag 4294967295\n"},
    };
    for (const auto& c : cases) {
        // The fixture's passing check alone, so no check prints anything.
        const std::vector<std::string> args =
            std::string_view(c.exe) == VESK_CHECK_EXE ? std::vector<std::string>{} : std::vector<std::string>{"pass"};
        const ProcessResult r = listenTo(c.exe, args, c.input);
        const std::string expected_err = c.err;
        // Bad input must end the runner with a status, never with a signal.
        EXPECT_EQ(r.signal, 0) << expected_err;
        EXPECT_EQ(r.exit_code, c.exit_code) << expected_err;
        if (expected_err.ends_with('*')) {
            EXPECT_TRUE(r.err.starts_with(expected_err.substr(0, expected_err.size() - 1))) << r.err;
            // Even when only the prefix is checked, the error must be exactly one line.
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        } else {
            EXPECT_EQ(r.err, expected_err);
        }
        // Hello is always written first, even when the very first message is bad, hence 1 plus the
        // answers.
        EXPECT_EQ(messages(r.out).size(), 1 + c.answers) << expected_err;
    }
}

// Runs the listen client with the given arguments and no standard input. Its options come before
// the runner executable and that runner's own arguments.
ProcessResult client(std::vector<std::string> args) {
    args.insert(args.begin(), VESK_LISTEN_CLIENT_EXE);
    return runProcess(args);
}

// The client prints a normal runner report on standard error and nothing on standard output. It
// exits 1 on a failure, a leak or a logged error even when every check passed, and also when the
// runner dies or exits early.
TEST(ListenClient, RunsChecksByNameOrIndex) {
    const std::string fixture = VESK_RUNNER_FIXTURE_EXE;
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* err;
    } cases[] = {
        {{"--index=0", fixture, "all"}, 0, "1/1 fixture.test.passes...OK\nAll 1 tests passed.\n"},
        {{"--name=fixture.test.skips", fixture, "all"}, 0, "1/1 fixture.test.skips...SKIP\n0 passed; 1 skipped; 0 failed.\n"},
        {{"--name=fixture.test.leaks", fixture, "all"}, 1,
         "1/1 fixture.test.leaks...leak: 24 bytes <at>\n<frames>\nOK\nAll 1 tests passed.\n1 tests leaked memory.\n"},
        {{"--name=fixture.test.logs an error", fixture, "all"}, 1,
         "1/1 fixture.test.logs an error...error: something went wrong\nOK\nAll 1 tests passed.\n1 errors were logged.\n"},
        {{"--name=fixture.test.fails an expectation", "--index=0", fixture, "all"}, 1,
         "1/2 fixture.test.fails an expectation...<trace>\n<trace>\nFAIL (TestUnexpectedResult)\n"
         "2/2 fixture.test.passes...OK\n"
         "1 passed; 0 skipped; 1 failed.\n"},
        {{"--name=fixture.test", fixture, "all"}, 1, "vesk_listen_client: no check named 'fixture.test'\n"},
        {{"--index=1", fixture, "pass"}, 1, "vesk_listen_client: no check at index 1; the runner has 1\n"},
        {{"--all", VESK_LISTEN_FIXTURE_EXE, "panic"}, 1,
         "1/2 odd.test.passes...OK\n"
         "2/2 odd.test.panics...panic: index out of bounds: index 3, len 2\n<stack>\n"
         "vesk_listen_client: runner stopped by signal 6 (Aborted) before it answered\n"},
        {{"--all", fixture, "pass", "--frobnicate"}, 1,
         "unrecognized command line argument: --frobnicate\n"
         "vesk_listen_client: runner exited with status 1 before it answered\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = client(c.args);
        // c.args[0] labels the case in failure output.
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
        EXPECT_EQ(normalizedReport(r.err), c.err) << c.args[0];
        EXPECT_EQ(r.out, "");
    }
}

TEST(ListenClient, ListsAndRunsAll) {
    const ProcessResult listed = client({"--list", VESK_RUNNER_FIXTURE_EXE, "pass,skip"});
    EXPECT_EQ(listed.exit_code, 0);
    // --list writes one "index name" line per check to standard output, in table order.
    EXPECT_EQ(listed.out, "0 fixture.test.passes\n1 fixture.test.skips\n");
    EXPECT_EQ(listed.err, "");

    const ProcessResult all = client({"--all", VESK_CHECK_EXE});
    EXPECT_EQ(all.exit_code, 0);
    // Running every check through the client must reproduce the runner's own standard error byte
    // for byte.
    EXPECT_EQ(all.err, runProcess({VESK_CHECK_EXE}).err);  // the runner's own report

    // No arguments, or a runner with no action chosen, is a usage error with status 2.
    EXPECT_EQ(client({}).exit_code, 2);
    EXPECT_EQ(client({VESK_CHECK_EXE}).exit_code, 2);  // nothing to do
}

// The parent writes one CTest test per check; CTest lists them by their
// exact names and each one finds its check again by name.
TEST(ListenClient, CtestFileSurvivesHardNames) {
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so tmpl then names the new
    // directory.
    char tmpl[] = "/tmp/vesk_listen_ctest_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const ProcessResult written = client(
        {"--ctest-file=" + (dir / "CTestTestfile.cmake").string(), VESK_LISTEN_FIXTURE_EXE, "names"});
    EXPECT_EQ(written.exit_code, 0) << written.err;

    // -N lists the tests without running them.
    const ProcessResult listed = runProcess({VESK_CTEST_COMMAND, "--test-dir", dir.string(), "-N"});
    EXPECT_EQ(listed.exit_code, 0);
    std::vector<std::string> names;
    for (const std::string& line : lines(listed.out)) {
        // The first ": " follows the test number, so names that themselves contain ": " are still
        // taken whole.
        const std::size_t at = line.find(": ");
        if (line.starts_with("  Test") && at != std::string::npos) names.push_back(line.substr(at + 2));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "odd.test.semi;colon, comma",
                         "odd.test.brackets ]] ]=] [==[ and a closing ]",
                         "odd.test.quote \" backslash \\ dollar ${HOME} $ENV{PATH} @VAR@ # hash",
                         "odd.test.Geodesic: γ(π/2) = v when p ⟂ v, S³/Z (slash)",
                         "odd.test.  spaced  out ",
                     }))
        << listed.out;

    // Running the generated tests must pass all five, which shows each test reached its check
    // again through its quoted name.
    const ProcessResult ran = runProcess({VESK_CTEST_COMMAND, "--test-dir", dir.string(), "--output-on-failure"});
    EXPECT_EQ(ran.exit_code, 0) << ran.out;
    EXPECT_NE(ran.out.find("100% tests passed, 0 tests failed out of 5"), std::string::npos) << ran.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
