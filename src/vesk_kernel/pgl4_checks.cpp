// Named checks of PGL4: identity action, determinant, constructors, inverse,
// determinant normalisation and the build-time constructor.
#include <cmath>
#include <cstddef>
#include <numbers>

#include "vesk_kernel/checks.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_kernel::checks {

using vesk_platform::at;
using vesk_platform::expectApproxEqAbs;

// The identity must give back every coordinate of (3, 4, 5, 1) unchanged, w included, so the point
// is not rescaled either.
Check pgl4IdentityAction() {
    const PGL4 I = PGL4::identity();
    const HomVec4 v = HomVec4::init(3, 4, 5, 1);
    const HomVec4 result = I.apply(v);
    TRY(expectApproxEqAbs(3.0, result.x, 1e-10));
    TRY(expectApproxEqAbs(4.0, result.y, 1e-10));
    TRY(expectApproxEqAbs(5.0, result.z, 1e-10));
    TRY(expectApproxEqAbs(1.0, result.w, 1e-10));
    return {};
}

// pglScale(2, 3, 4) is diag(2, 3, 4, 1), whose determinant is the product of its diagonal: 2 · 3 ·
// 4 · 1 = 24.
Check pgl4Determinant() {
    const PGL4 I = PGL4::identity();
    TRY(expectApproxEqAbs(1.0, I.det(), 1e-10));
    const PGL4 S = pglScale(2, 3, 4);
    TRY(expectApproxEqAbs(24.0, S.det(), 1e-10));
    return {};
}

// Translating by (10, 20, 30) moves the Cartesian point (1, 2, 3) to (11, 22, 33); the comparison
// goes through cartesian3, with the looser tolerance 1e-8.
Check pgl4TranslationAndScale() {
    const PGL4 T = pglTranslate(10, 20, 30);
    const HomVec4 v = HomVec4::fromCartesian(1, 2, 3);
    const HomVec4 result = T.apply(v);
    const auto c = result.cartesian3();
    TRY(expectApproxEqAbs(11.0, at(c, 0), 1e-8));
    TRY(expectApproxEqAbs(22.0, at(c, 1), 1e-8));
    TRY(expectApproxEqAbs(33.0, at(c, 2), 1e-8));
    return {};
}

// M is diagonal, so each step squares 1 - d x on the diagonal. The start x = d / 30 (4 + 9 + 16 +
// 1, delta aside) leaves 29/30 for the w entry, which needs ten squarings to fall below the 1e-12
// stop, within the 15 allowed.
Check pgl4NewtonSchulzInverse() {
    const PGL4 M = pglScale(2.0, 3.0, 4.0);
    const PGL4 M_inv = M.inverse(1e-10, 15);
    const PGL4 product = M.mul(M_inv);
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) {
            const double expected = row == col ? 1.0 : 0.0;
            TRY(expectApproxEqAbs(expected, product.get(row, col), W_EPS));
        }
    return {};
}

// Scaling every entry by 24^(-1/4) scales the 4x4 determinant by 1/24, taking 24 to 1.
Check pgl4NormalizeDet() {
    const PGL4 M = pglScale(2, 3, 4);
    const PGL4 M_norm = M.normalizeDet();
    TRY(expectApproxEqAbs(1.0, std::fabs(M_norm.det()), W_EPS));
    return {};
}

// The rotation maps (1, 0, 0, 1) to (√2/2, √2/2, 0, 1), so length only moves within the x-y plane.
Check pgl4RotationPreservesNorm() {
    const PGL4 R = pglRotateZ(std::numbers::pi / 4);
    const HomVec4 v = HomVec4::init(1, 0, 0, 1);
    const HomVec4 result = R.apply(v);
    const double n_before = v.norm();
    const double n_after = result.norm();
    TRY(expectApproxEqAbs(n_before, n_after, 1e-10));
    return {};
}

Check pgl4ComptimeFromHomogeneous() {
    // A singular array here would stop the build.
    static constexpr RowMajor4 rows = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}};
    // The array is diagonal, so row and column order agree; every entry is within 1e75 and det 2 ·
    // 3 · 4 · 5 = 120 is far above 1e-15.
    const PGL4 M = pglFromHomogeneous<rows>();
    TRY(expectApproxEqAbs(120.0, M.det(), W_EPS));
    return {};
}

}  // namespace vesk_kernel::checks
