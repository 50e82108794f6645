// Named checks of the four-lane float operations and the inverse square root.
#include "vesk_kernel/checks.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_kernel::checks {

using vesk_platform::expectApproxEqAbs;

Check simdDot4AndNormalize() {
    const F32x4 a = f32x4(1, 0, 0, 0);
    const F32x4 b = f32x4(1, 0, 0, 0);
    TRY(expectApproxEqAbs(1.0f, simdDot4(a, b), 1e-5f));
    // Squared length 25 over all four lanes, lane 3 included, so n = (0.6, 0, 0, 0.8) and n . n is
    // 1 up to float rounding.
    const F32x4 c = f32x4(3, 0, 0, 4);
    const F32x4 n = simdNormalize3(c);
    TRY(expectApproxEqAbs(1.0f, simdDot4(n, n), 1e-5f));
    return {};
}

// 1e-10 stays above a relative error of about 3.2e-11 at results of these sizes.
Check cordicInverseSqrt() {
    TRY(expectApproxEqAbs(0.5, cordicInvSqrt(4.0), 1e-10));
    TRY(expectApproxEqAbs(1.0, cordicInvSqrt(1.0), 1e-10));
    TRY(expectApproxEqAbs(1.0 / 3.0, cordicInvSqrt(9.0), 1e-10));
    return {};
}

}  // namespace vesk_kernel::checks
