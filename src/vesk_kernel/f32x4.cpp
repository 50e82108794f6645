// Four-lane normalisation and the inverse square root.
#include "vesk_kernel/f32x4.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/safety.hpp"

namespace vesk_kernel {

F32x4 simdNormalize3(F32x4 v) {
    const float d = simdDot4(v, v);
    if (d < 1e-15f) return f32x4(0.0f, 0.0f, 0.0f, 1.0f);
    const float len = std::sqrt(d);
    // One lane-wise division by len spread to all lanes, not a reciprocal.
    return v / F32x4{len, len, len, len};
}

double cordicInvSqrt(double x) {
    if (x <= 0.0) return 0.0;
    if (std::isnan(x)) return x;
    if (x == std::numeric_limits<double>::infinity()) return 0.0;
    constexpr std::uint64_t magic = 0x5FE6EB50C7B537A9;
    // Finite positive x keeps bits >> 1 below magic, so this cannot wrap.
    const std::uint64_t y_bits = vesk_platform::checkedSub(magic, std::bit_cast<std::uint64_t>(x) >> 1);
    double y = std::bit_cast<double>(y_bits);
    const double half_x = 0.5 * x;
    for (int step = 0; step < 3; ++step) y = y * (1.5 - ((half_x * y) * y));
    return y;
}

}  // namespace vesk_kernel
