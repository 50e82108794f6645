// The check runner.
#include "vesk_platform/runner.hpp"

#include <charconv>
#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "vesk_platform/check_allocator.hpp"
#include "vesk_platform/listen.hpp"
#include "vesk_platform/print.hpp"
#include "vesk_platform/progress.hpp"
#include "vesk_platform/style.hpp"

namespace vesk_platform {
namespace {

// The `--seed=` argument is this prefix followed by decimal digits; only the part after it is
// parsed.
constexpr std::string_view seed_prefix = "--seed=";
// What the terminal mode still owes the line: the "{i}/{n} {name}..." prefix
// is written only once something is printed during the check, or when the
// check skips or fails.
struct LineState {
    // This is set once in runMain from whether standard error is a terminal. When it is false,
    // each check's prefix is written as soon as the check starts, so every check gets a line of
    // its own.
    bool terminal = false;
    // This is true from the start of a check until its prefix has been written, or until a quiet
    // pass has dropped it.
    bool prefix_pending = false;
    std::string prefix;
};

// This state is shared by the runner loop and the before-print hook; the runner's own accesses
// happen while it holds the stderr lock.
LineState line_state;

// This writes the prefix at most once per check. The flag is cleared before the write, so a second
// call is a no-op. Callers must hold the stderr lock.
void flushPendingPrefix() {
    if (line_state.prefix_pending) {
        line_state.prefix_pending = false;
        writeStderrLocked(line_state.prefix);
    }
}

// Every print but the runner's own progress line: the display goes first,
// then the line gets its prefix.
void beforePrint() {
    // The display is erased first so that printed text is not drawn over it. The prefix comes next
    // so that the output follows "3/10 name...".
    eraseProgressDisplayLocked();
    flushPendingPrefix();
}

// These are the words sent to a parent process. The final return covers a value outside the three
// enumerators.
constexpr std::string_view outcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Passed: return "OK";
        case Outcome::Skipped: return "SKIP";
        case Outcome::Failed: return "FAIL";
    }
    return "FAIL";
}

// The index is shown 1-based and the line has no newline, so the outcome word finishes it. For
// example, index 0, count 12 and name "parse" give "1/12 parse...".
std::string countLine(std::size_t index, std::size_t count, std::string_view name) {
    return std::to_string(index + 1) + "/" + std::to_string(count) + " " + std::string(name) + "...";
}

}  // namespace

// Parsing stops at the first bad argument, returning the error together with whatever was parsed
// so far. An empty argv gives seed 0 and no listen mode.
ParsedArgs parseRunnerArgs(std::span<const std::string_view> argv) {
    ParsedArgs parsed;
    for (std::string_view arg : argv) {
        if (arg.starts_with(seed_prefix)) {
            const std::string_view digits = arg.substr(seed_prefix.size());
            std::uint32_t value = 0;
            const char* first = digits.data();
            const char* last = digits.data() + digits.size();
            // The digit check rejects an empty value and any sign or space. from_chars then
            // rejects overflow. For example, "42" gives 42, while "4294967296" and "" are errors.
            const bool all_digits =
                !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
            const auto [end, ec] = std::from_chars(first, last, value);
            if (!all_digits || ec != std::errc{} || end != last) {
                parsed.error = "invalid --seed value '" + printableExcerpt(digits) +
                               "': expected an unsigned 32-bit decimal number";
                return parsed;
            }
            // A later `--seed` replaces an earlier one.
            parsed.args.seed = value;
        } else if (arg.starts_with("--cache-dir")) {
            // Accepted for build tools that pass it; nothing is cached.
        } else if (arg == "--listen=-") {
            // Only this exact spelling is accepted; any other `--listen` form falls through to the
            // unrecognized-argument error.
            parsed.args.listen = true;
        } else {
            parsed.error = "unrecognized command line argument: " + printableExcerpt(arg);
            return parsed;
        }
    }
    return parsed;
}

// Out of line under every compiler, so that a panic's stack trace names the
// runner's frame even without debug information.
[[gnu::noinline]] CheckReport runOneCheck(const NamedCheck& check) {
    // The allocator and the error count are reset before the check runs and read after it, so both
    // describe this check alone.
    CheckAllocator& allocator = checkAllocator();
    allocator.reset();
    resetLoggedErrorCount();

    CheckReport report;
    const Check result = check.fn();
    // A result without a value carries an Error. Kind SkipCheck means a skip and any other kind
    // means a failure; the error is kept in both cases.
    if (!result) {
        report.error = result.error();
        report.outcome = result.error().kind == ErrorKind::SkipCheck ? Outcome::Skipped : Outcome::Failed;
    }
    report.errors_logged = loggedErrorCount();
    // Any live allocation left over counts as a leak, whatever the number.
    report.leaked = allocator.liveCount() != 0;
    return report;
}

// "All n tests passed." is used whenever passed equals the total, so zero checks give "All 0 tests
// passed." Counts 3/1/0 give "3 passed; 1 skipped; 0 failed." The error and leak lines are
// appended independently.
std::string summaryText(const RunCounts& counts) {
    const std::uint64_t total = counts.passed + counts.skipped + counts.failed;
    std::string text;
    if (counts.passed == total)
        text = "All " + std::to_string(counts.passed) + " tests passed.\n";
    else
        text = std::to_string(counts.passed) + " passed; " + std::to_string(counts.skipped) + " skipped; " +
               std::to_string(counts.failed) + " failed.\n";
    if (counts.errors_logged != 0) text += std::to_string(counts.errors_logged) + " errors were logged.\n";
    if (counts.leaked != 0) text += std::to_string(counts.leaked) + " tests leaked memory.\n";
    return text;
}

int runMain(int argc, char** argv, std::span<const NamedCheck> table) {
    // A reader that goes away must not kill the run: writes then just fail.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // A bad argument prints its message and exits with 1 before any check runs.
    const ParsedArgs parsed = parseRunnerArgs(args);
    if (parsed.error) {
        eprint(*parsed.error + "\n");
        return 1;
    }
    // Listen mode returns here, before the seed, style, hook or display are set up.
    if (parsed.args.listen) return listen::runListenMode(parsed.args, table);
    setCheckSeed(parsed.args.seed);

    // This is decided apart from style.display: a terminal with TERM=dumb still defers prefixes
    // even though no display is drawn.
    line_state.terminal = ::isatty(STDERR_FILENO) == 1;
    const OutputStyle style = styleFromEnvironment();
    setColourEnabled(style.colour);
    ProgressReports reports = ProgressReports::fromEnvironment();
    // The hook is installed before the display thread starts and removed only after it stops.
    setBeforePrintHook(beforePrint);
    // When a parent reads reports, no display is drawn.
    if (style.display && !reports.active()) startProgressDisplay();

    std::size_t passed = 0, skipped = 0, failed = 0, leaked = 0;
    std::uint64_t errors_logged = 0;
    const std::size_t count = table.size();
    for (std::size_t i = 0; i < count; ++i) {
        {
            // setProgressCheckLocked requires the stderr lock, and line_state is changed under the
            // same lock.
            auto lock = lockStderr();
            line_state.prefix = countLine(i, count, table[i].name);
            line_state.prefix_pending = true;
            // Off a terminal, the prefix is written at once, so even a silent check leaves a line.
            if (!line_state.terminal) flushPendingPrefix();
            setProgressCheckLocked(i, count, table[i].name);
        }
        // Reports go to their own descriptor and are sent outside the stderr lock.
        reports.start(i, count, table[i].name);
        const CheckReport report = runOneCheck(table[i]);
        reports.end(i, count, outcomeWord(report.outcome));
        {
            auto lock = lockStderr();
            // The display is erased before the outcome word so that the word lands on the check's
            // line.
            eraseProgressDisplayLocked();
            switch (report.outcome) {
                case Outcome::Passed:
                    ++passed;
                    // On a terminal a quiet pass leaves no line at all, unless
                    // a leak report must say which check it belongs to.
                    if (report.leaked) flushPendingPrefix();
                    // If the prefix is still pending, the pass leaves nothing. Otherwise "OK\n"
                    // ends the prefix line, as in "1/3 a...OK" when not on a terminal.
                    if (!line_state.prefix_pending) writeStderrLocked("OK\n");
                    // Clearing the flag stops a later print, such as the summary, from writing
                    // this passed check's prefix.
                    line_state.prefix_pending = false;
                    break;
                case Outcome::Skipped:
                    ++skipped;
                    flushPendingPrefix();
                    writeStderrLocked(coloured(Colour::Yellow, "SKIP") + "\n");
                    break;
                case Outcome::Failed:
                    ++failed;
                    flushPendingPrefix();
                    writeStderrLocked(coloured(Colour::Red, "FAIL") + " (" + std::string(report.error->name()) + ")\n");
                    break;
            }
        }
        // The error trace is printed after the outcome line, outside the lock block.
        if (report.outcome == Outcome::Failed) printErrorTrace(*report.error);
        errors_logged += report.errors_logged;
        if (report.leaked) {
            // The leak report follows the outcome line; its return value is discarded.
            ++leaked;
            (void)checkAllocator().reportLeaks();
        }
    }
    // The display stops before the hook is removed and the summary printed, so nothing is drawn
    // over the summary.
    stopProgressDisplay();
    setBeforePrintHook(nullptr);
    reports.done(passed, skipped, failed, leaked);

    const std::string summary = summaryText(
        {.passed = passed, .skipped = skipped, .failed = failed, .errors_logged = errors_logged, .leaked = leaked});
    eprint(summary);
    // The run exits with 1 for any failure, any leak or any logged error, even when every check
    // passed; skips alone give 0.
    return failed != 0 || leaked != 0 || errors_logged != 0 ? 1 : 0;
}

}  // namespace vesk_platform
