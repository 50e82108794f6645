// What a named check uses: its result type, early return, the expectations,
// the check allocator, logging and printing.
#pragma once

#include <cstdint>
#include <expected>
#include <source_location>
#include <string_view>

#include "vesk_platform/check_allocator.hpp"
#include "vesk_platform/error.hpp"
#include "vesk_platform/print.hpp"

namespace vesk_platform {

using Check = std::expected<void, Error>;
using CheckFn = Check (*)();

// One entry of the runner's table.
struct NamedCheck {
    std::string_view name;
    CheckFn fn;
};

// Fails with TestUnexpectedResult, printing nothing, when `ok` is false.
[[nodiscard]] Check expectTrue(bool ok);

// Passes when the values are equal (+0 == -0, equal infinities), fails when
// either is NaN, else passes when |expected - actual| <= tolerance. On failure
// prints "actual A, not within absolute tolerance T of expected E" and fails
// with TestExpectedApproxEqAbs. A negative or NaN tolerance stops the program.
[[nodiscard]] Check expectApproxEqAbs(double expected, double actual, double tolerance);
[[nodiscard]] Check expectApproxEqAbs(float expected, float actual, float tolerance);

// A check that cannot run here returns this.
[[nodiscard]] std::unexpected<Error> skipCheck(
    std::source_location where = std::source_location::current());

// Logs an error: printed, and counted against the exit status.
void logError(std::string_view message);
[[nodiscard]] std::uint32_t loggedErrorCount();
void resetLoggedErrorCount();

// The seed given with --seed= (0 without one).
[[nodiscard]] std::uint32_t checkSeed();
void setCheckSeed(std::uint32_t seed);

}  // namespace vesk_platform

// Returns early from a check with the error of `expr`, recording this place.
#define TRY(expr)                                                      \
    do {                                                               \
        if (auto vesk_try_result_ = (expr); !vesk_try_result_)         \
            return ::vesk_platform::passOn(vesk_try_result_.error()); \
    } while (0)
