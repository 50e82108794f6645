// Errors as values: a kind plus the trail of source locations the error
// passed on its way out, innermost first, for the runner's return trace.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <source_location>
#include <string_view>

namespace vesk_platform {

enum class ErrorKind : std::uint8_t {
    OutOfMemory,
    TestUnexpectedResult,     // a failed boolean expectation
    TestExpectedApproxEqAbs,  // a failed tolerance comparison
    SkipCheck,                // a check that skips itself
};

[[nodiscard]] constexpr std::string_view errorName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::OutOfMemory: return "OutOfMemory";
        case ErrorKind::TestUnexpectedResult: return "TestUnexpectedResult";
        case ErrorKind::TestExpectedApproxEqAbs: return "TestExpectedApproxEqAbs";
        case ErrorKind::SkipCheck: return "SkipCheck";
    }
    return "UnknownError";
}

struct Error {
    // Locations beyond this many are counted but not kept.
    static constexpr std::size_t max_trace = 32;

    ErrorKind kind = ErrorKind::OutOfMemory;
    std::uint32_t trace_len = 0;      // locations recorded
    std::uint32_t trace_dropped = 0;  // locations past max_trace
    std::array<std::source_location, max_trace> trace{};

    // An error of `kind` made at `where`.
    [[nodiscard]] static Error make(
        ErrorKind kind, std::source_location where = std::source_location::current()) {
        Error e;
        e.kind = kind;
        return e.passedOn(where);
    }

    // The same error with one more location on its way out.
    [[nodiscard]] Error passedOn(
        std::source_location where = std::source_location::current()) const {
        Error e = *this;
        if (e.trace_len < max_trace) {
            e.trace[e.trace_len] = where;
            ++e.trace_len;
        } else if (e.trace_dropped < UINT32_MAX) {
            ++e.trace_dropped;
        }
        return e;
    }

    [[nodiscard]] std::string_view name() const { return errorName(kind); }
};

template <class T>
using Result = std::expected<T, Error>;

// Passes `e` on to the caller, recording where: `return passOn(r.error());`.
[[nodiscard]] inline std::unexpected<Error> passOn(
    const Error& e, std::source_location where = std::source_location::current()) {
    return std::unexpected(e.passedOn(where));
}

}  // namespace vesk_platform
