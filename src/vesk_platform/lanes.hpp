// Two-lane 64-bit float vectors for fixed-size loops. Each lane
// runs its own chain of IEEE operations in the order the scalar code would,
// so moving independent entries into lanes changes no bit of any result.
#pragma once

#include <array>
#include <cstddef>

#include "vesk_platform/exact.hpp"

namespace vesk_platform::lanes {

using F64x2 = double __attribute__((vector_size(16)));

using U64x2 = unsigned long long __attribute__((vector_size(16)));

[[nodiscard, gnu::always_inline]] constexpr F64x2 splat(double s) { return F64x2{s, s}; }

// |v| in each lane, as std::fabs: the sign bit cleared, NaN kept NaN.
[[nodiscard, gnu::always_inline]] inline F64x2 abs(F64x2 v) {
    constexpr unsigned long long magnitude = 0x7FFF'FFFF'FFFF'FFFFull;
    return reinterpret_cast<F64x2>(reinterpret_cast<U64x2>(v) & U64x2{magnitude, magnitude});
}

// Entries i and i + 1 of a; i is a constant at every call.
template <std::size_t i, std::size_t N>
[[nodiscard, gnu::always_inline]] constexpr F64x2 load(const std::array<double, N>& a) {
    static_assert(i + 1 < N);
    return F64x2{a[i], a[i + 1]};
}

}  // namespace vesk_platform::lanes
