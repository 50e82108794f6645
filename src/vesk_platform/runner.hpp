// The check runner: the program's entry. It runs the named checks in table
// order, reports each outcome on standard error and sets the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk_platform/check.hpp"

namespace vesk_platform {

struct RunnerArgs {
    std::uint32_t seed = 0;
    bool listen = false;  // "--listen=-"
};

// Parses the runner's command line (argv without the program name). On a bad
// argument returns the one-line message to print (no newline) in `error`.
struct ParsedArgs {
    RunnerArgs args;
    std::optional<std::string> error;
};
[[nodiscard]] ParsedArgs parseRunnerArgs(std::span<const std::string_view> argv);

enum class Outcome : std::uint8_t { Passed = 0, Skipped = 1, Failed = 2 };

struct CheckReport {
    Outcome outcome = Outcome::Passed;
    bool leaked = false;
    std::uint32_t errors_logged = 0;
    std::optional<Error> error;  // set when the check failed or skipped
};

// Resets the check allocator and the error count, runs one check, and asks
// the allocator what is still live (reporting it). Prints nothing else.
[[nodiscard]] CheckReport runOneCheck(const NamedCheck& check);

// Prints the error-return trace of `error`, innermost location first.
void printErrorTrace(const Error& error);

// What a run counted, and the summary lines it ends with: "All {n} tests
// passed." or "{p} passed; {s} skipped; {f} failed.", then the error and leak
// counts when non-zero.
struct RunCounts {
    std::uint64_t passed = 0, skipped = 0, failed = 0, errors_logged = 0, leaked = 0;
};
[[nodiscard]] std::string summaryText(const RunCounts& counts);

// The whole run; returns the exit status.
[[nodiscard]] int runMain(int argc, char** argv, std::span<const NamedCheck> table);

}  // namespace vesk_platform
