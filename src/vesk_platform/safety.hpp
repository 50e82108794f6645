// Run-time safety checks that stay on in every build: checked indexing,
// checked unsigned arithmetic and an unreachable marker. Each failure prints
// one "panic: ..." line and a stack trace, then aborts without the summary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "vesk_platform/exact.hpp"

namespace vesk_platform {

[[noreturn]] void panic(std::string_view message);
[[noreturn]] void panicIndexOutOfBounds(std::size_t index, std::size_t len);
[[noreturn]] void panicIntegerOverflow();
[[noreturn]] void panicUnreachable();

// Stops when index >= len; the branch folds away for provable indices.
// VESK_UNCHECKED (only the benchmarks' comparison build defines it) compiles
// this and the checked arithmetic below out, to measure what they cost.
constexpr void checkIndex([[maybe_unused]] std::size_t index, [[maybe_unused]] std::size_t len) {
#ifndef VESK_UNCHECKED
    if (index >= len) [[unlikely]]
        panicIndexOutOfBounds(index, len);
#endif
}

template <class T, std::size_t N>
[[nodiscard]] constexpr T& at(std::array<T, N>& a, std::size_t i) {
    checkIndex(i, N);
    return a[i];
}

template <class T, std::size_t N>
[[nodiscard]] constexpr const T& at(const std::array<T, N>& a, std::size_t i) {
    checkIndex(i, N);
    return a[i];
}

// a + b for unsigned integers, stopping instead of wrapping.
template <class U>
[[nodiscard]] constexpr U checkedAdd(U a, U b) {
    static_assert(std::is_unsigned_v<U>);
#ifdef VESK_UNCHECKED
    return static_cast<U>(a + b);
#else
    U r{};
    if (__builtin_add_overflow(a, b, &r)) [[unlikely]]
        panicIntegerOverflow();
    return r;
#endif
}

template <class U>
[[nodiscard]] constexpr U checkedMul(U a, U b) {
    static_assert(std::is_unsigned_v<U>);
#ifdef VESK_UNCHECKED
    return static_cast<U>(a * b);
#else
    U r{};
    if (__builtin_mul_overflow(a, b, &r)) [[unlikely]]
        panicIntegerOverflow();
    return r;
#endif
}

template <class U>
[[nodiscard]] constexpr U checkedSub(U a, U b) {
    static_assert(std::is_unsigned_v<U>);
#ifdef VESK_UNCHECKED
    return static_cast<U>(a - b);
#else
    U r{};
    if (__builtin_sub_overflow(a, b, &r)) [[unlikely]]
        panicIntegerOverflow();
    return r;
#endif
}

// Marks code that cannot run; reaching it stops the program.
[[noreturn]] inline void unreachable() { panicUnreachable(); }

}  // namespace vesk_platform
