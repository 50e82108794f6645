// Named checks of the matrix operators: resonance, projector, deformed product.
#include <cstddef>

#include "vesk_kernel/checks.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_kernel::checks {

using vesk_platform::at;
using vesk_platform::expectApproxEqAbs;

Check resonanceAntisymmetric() {
    // Element (row, col) of this storage is 4 col + row + 1, so J(row, col) = 3 (col - row), for
    // example J(0, 1) = 3 and J(1, 0) = -3.
    const PGL4 A = PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const PGL4 J = computeResonance(A);
    const PGL4 Jt = J.transpose();
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) TRY(expectApproxEqAbs(-J.get(row, col), Jt.get(row, col), 1e-10));
    return {};
}

Check projectorIdempotent() {
    // Quarter turns x -> y and z -> w: Jc Jc^T = I.
    const PGL4 Jc = PGL4::init({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0});
    const PGL4 Pi = computeProjector(Jc, 1e-8);
    const PGL4 Pi2 = Pi.mul(Pi);
    for (std::size_t i = 0; i < 16; ++i) TRY(expectApproxEqAbs(at(Pi.data, i), at(Pi2.data, i), 1e-4));
    return {};
}

Check deformedProductAtZero() {
    const PGL4 A = pglScale(2, 1, 1);
    const PGL4 B = pglTranslate(3, 0, 0);
    const PGL4 standard = A.mul(B);
    // epsilon = 0 multiplies each entry product by zero, so with finite entries the deformed
    // product must match A.mul(B) to 1e-10.
    const PGL4 deformed = deformedTensorProduct(A, B, 0.0);
    for (std::size_t i = 0; i < 16; ++i) TRY(expectApproxEqAbs(at(standard.data, i), at(deformed.data, i), 1e-10));
    return {};
}

}  // namespace vesk_kernel::checks
