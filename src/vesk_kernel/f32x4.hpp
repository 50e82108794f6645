// Four-lane 32-bit float vectors and the magic-constant inverse square root.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "vesk_platform/safety.hpp"

namespace vesk_kernel {

// Four 32-bit float lanes, read as v[0] to v[3]; * and / act on all four
// lanes as one SIMD operation.
using F32x4 = float __attribute__((vector_size(16)));

[[nodiscard, gnu::always_inline]] inline F32x4 f32x4(float x, float y, float z, float w) { return F32x4{x, y, z, w}; }

// ((m0 + m1) + m2) + m3 of the lane-wise product m = a * b, summed in lane
// order rather than as a pairwise tree.
[[nodiscard, gnu::always_inline]] inline float simdDot4(F32x4 a, F32x4 b) {
    const F32x4 m = a * b;
    return ((m[0] + m[1]) + m[2]) + m[3];
}

// v divided lane-wise by its length over all four lanes (lane 3 included).
// (0, 0, 0, 1) when the squared length is below 1e-15f; a NaN lane gives four
// NaN, and a squared length that overflows gives zeros in the finite lanes.
[[nodiscard]] inline F32x4 simdNormalize3(F32x4 v) {
    const float d = simdDot4(v, v);
    if (d < 1e-15f) return f32x4(0.0f, 0.0f, 0.0f, 1.0f);
    const float len = std::sqrt(d);
    // One lane-wise division by len spread to all lanes, not a reciprocal.
    return v / F32x4{len, len, len, len};
}

// About 1/sqrt(x) from the bit-level start value 0x5FE6EB50C7B537A9 - (bits >> 1)
// and three Newton steps, without square root or division; relative error at
// most about 3.2e-11 for normal x. +0.0 for x <= 0 and for +inf (the limit of
// 1/sqrt(x)); a NaN comes back as it is. Subnormal x are far off.
[[nodiscard]] inline double cordicInvSqrt(double x) {
    // Only finite positive x reach the bit step; the others run it on 1.0
    // and take their fixed answer at the end, so the code has no branch.
    const bool ordinary = x > 0.0 && x < std::numeric_limits<double>::infinity();
    const double xs = ordinary ? x : 1.0;
    constexpr std::uint64_t magic = 0x5FE6EB50C7B537A9;
    // xs is positive, so the mask changes nothing; it shows the compiler that
    // the shifted bits stay below magic and the subtraction cannot wrap.
    const std::uint64_t half_bits = (std::bit_cast<std::uint64_t>(xs) & 0x7FFF'FFFF'FFFF'FFFFull) >> 1;
    double y = std::bit_cast<double>(vesk_platform::checkedSub(magic, half_bits));
    const double half_x = 0.5 * xs;
    y = y * (1.5 - ((half_x * y) * y));
    y = y * (1.5 - ((half_x * y) * y));
    y = y * (1.5 - ((half_x * y) * y));
    if (ordinary) return y;
    return x == x ? 0.0 : x;  // NaN comes back as it is
}

}  // namespace vesk_kernel
