// Expectations, logging and the seed.
#include "vesk_platform/check.hpp"

#include <atomic>
#include <cmath>
#include <string>

#include "vesk_platform/safety.hpp"

namespace vesk_platform {
namespace {

// Counts logError calls since the last reset; atomic, so concurrent calls are all counted.
std::atomic<std::uint32_t> logged_errors{0};
// Set by setCheckSeed; 0 until then.
std::atomic<std::uint32_t> seed{0};

// One body for the double and float overloads.
template <class F>
Check approxEqAbs(F expected, F actual, F tolerance) {
    // Written as !(tolerance >= 0) so that a NaN tolerance, which fails every comparison, also
    // stops the program.
    if (!(tolerance >= F(0))) panic("expectApproxEqAbs: tolerance " + formatFloat(tolerance) + " is negative or NaN");
    // Tested first because equal infinities give inf - inf = NaN, which would fail the tolerance
    // test below.
    if (expected == actual) return {};
    if (std::isnan(expected) || std::isnan(actual) || !(std::fabs(expected - actual) <= tolerance)) {
        eprint("actual " + formatFloat(actual) + ", not within absolute tolerance " + formatFloat(tolerance) +
               " of expected " + formatFloat(expected) + "\n");
        return std::unexpected(Error::make(ErrorKind::TestExpectedApproxEqAbs));
    }
    return {};
}

}  // namespace

Check expectTrue(bool ok) {
    if (!ok) return std::unexpected(Error::make(ErrorKind::TestUnexpectedResult));
    return {};
}

Check expectApproxEqAbs(double expected, double actual, double tolerance) {
    return approxEqAbs(expected, actual, tolerance);
}

Check expectApproxEqAbs(float expected, float actual, float tolerance) {
    return approxEqAbs(expected, actual, tolerance);
}

// The default argument records where the caller stands, not this function.
std::unexpected<Error> skipCheck(std::source_location where) {
    return std::unexpected(Error::make(ErrorKind::SkipCheck, where));
}

// Counted before printing, so the count includes a message even while the print is still under
// way.
void logError(std::string_view message) {
    logged_errors.fetch_add(1);
    std::string line = "error: ";
    line += message;
    line += '\n';
    eprint(line);
}

std::uint32_t loggedErrorCount() { return logged_errors.load(); }
void resetLoggedErrorCount() { logged_errors.store(0); }

std::uint32_t checkSeed() { return seed.load(); }
void setCheckSeed(std::uint32_t s) { seed.store(s); }

}  // namespace vesk_platform
