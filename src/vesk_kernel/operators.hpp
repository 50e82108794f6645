// Matrix operators on PGL4: resonance, regularised projector, deformed product.
#pragma once

#include "vesk_kernel/pgl4.hpp"

namespace vesk_kernel {

// J = a - a^T, entry by entry; exactly antisymmetric for finite entries, with
// +0.0 on the diagonal.
[[nodiscard]] PGL4 computeResonance(PGL4 a);

// I - (jc^T M^-1) jc with M = jc jc^T whose diagonal gets delta added twice
// (here, then again inside the inverse), M^-1 from at most 8 Newton-Schulz
// iterations, converged or not. Near the projector onto jc's null space.
[[nodiscard]] PGL4 computeProjector(PGL4 jc, double delta);

// x y + epsilon (x o y), o the entry-by-entry product, each added term
// formed as (epsilon x_i) y_i.
[[nodiscard]] PGL4 deformedTensorProduct(PGL4 x, PGL4 y, double epsilon);

}  // namespace vesk_kernel
