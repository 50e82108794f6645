// Bit-for-bit comparison of the values the tests compute: one double or
// float, or a plain record of them (HomVec4, PGL4, GeodesicState, F32x4,
// arrays). -0.0 differs from +0.0 in both; sameBits counts NaN payloads,
// sameBitsOrNaN and EXPECT_SAME_BITS let any NaN match any NaN.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_test {

namespace detail {

// The element type a value is made of: float for F32x4 and float arrays,
// double for everything else the tests compare.
template <class T>
double elementOf(const T&);
float elementOf(const float&);
float elementOf(const vesk_kernel::F32x4&);
template <std::size_t N>
float elementOf(const std::array<float, N>&);
template <class T>
using ElementOf = decltype(elementOf(std::declval<const T&>()));

template <class E>
std::string showElement(E e) {
    char buf[64];
    using Bits = std::conditional_t<sizeof(E) == 8, std::uint64_t, std::uint32_t>;
    std::snprintf(buf, sizeof buf, "%.17g (0x%llx)", static_cast<double>(e),
                  static_cast<unsigned long long>(std::bit_cast<Bits>(e)));
    return buf;
}

}  // namespace detail

// Same object bits: NaN payloads count.
template <class T>
[[nodiscard]] bool sameBits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Element by element, with any NaN matching any NaN: which NaN survives an
// operation with two NaN operands depends on the order in which the compiler
// placed them, and may differ between two places that compute one formula.
// On a mismatch, `where` is the index of the first element that differs.
template <class T>
[[nodiscard]] bool sameBitsOrNaN(const T& a, const T& b, std::size_t* where = nullptr) {
    static_assert(std::is_trivially_copyable_v<T>);
    using E = detail::ElementOf<T>;
    static_assert(sizeof(T) % sizeof(E) == 0);
    constexpr std::size_t n = sizeof(T) / sizeof(E);
    for (std::size_t i = 0; i < n; ++i) {
        E x, y;
        std::memcpy(&x, reinterpret_cast<const unsigned char*>(&a) + i * sizeof(E), sizeof(E));
        std::memcpy(&y, reinterpret_cast<const unsigned char*>(&b) + i * sizeof(E), sizeof(E));
        if (std::isnan(x) && std::isnan(y)) continue;
        if (!sameBits(x, y)) {
            if (where != nullptr) *where = i;
            return false;
        }
    }
    return true;
}

// For EXPECT_PRED_FORMAT2: names the first element that differs, with both
// values and their bits.
template <class T>
::testing::AssertionResult bitsMatch(const char* expected_text, const char* actual_text, const T& expected,
                                     const T& actual) {
    std::size_t at = 0;
    if (sameBitsOrNaN(expected, actual, &at)) return ::testing::AssertionSuccess();
    using E = detail::ElementOf<T>;
    E e, a;
    std::memcpy(&e, reinterpret_cast<const unsigned char*>(&expected) + at * sizeof(E), sizeof(E));
    std::memcpy(&a, reinterpret_cast<const unsigned char*>(&actual) + at * sizeof(E), sizeof(E));
    return ::testing::AssertionFailure() << actual_text << " differs from " << expected_text << " in element "
                                         << at << ": " << detail::showElement(a) << ", expected "
                                         << detail::showElement(e);
}

}  // namespace vesk_test

// Expected and actual agree bit for bit, a NaN matching any NaN.
#define EXPECT_SAME_BITS(expected, actual) EXPECT_PRED_FORMAT2(::vesk_test::bitsMatch, expected, actual)
#define ASSERT_SAME_BITS(expected, actual) ASSERT_PRED_FORMAT2(::vesk_test::bitsMatch, expected, actual)
