// Tangent vectors of S^3: a unit tangent at a point, parallel transport along
// a great circle, and the logarithm map.
#pragma once

#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_geodesic {

using vesk_kernel::HomVec4;

// normalize(e_k - p_k p) for the axis k of smallest |p_k|, ties going to w,
// then x, y, z. Unit length; orthogonal to p when |p| = 1. A NaN in p gives
// four NaN.
[[nodiscard]] HomVec4 orthogonalVelocity(HomVec4 p);

// w carried for time t along geodesicExact(p, v, t): its components along p
// and v turned by t in their plane, the rest unchanged. Assumes p, v
// orthonormal; computed as is otherwise.
[[nodiscard]] HomVec4 parallelTransport(HomVec4 p, HomVec4 v, HomVec4 w, double t);

// (d / sin d) (q - cos d p) with d = fsDistance(p, q); the zero vector when
// d < 1e-15 (p and q on one line, a vector below the norm floor, a NaN).
// q keeps its sign, so for dot(p, q) < 0 the result is not tangent at p.
[[nodiscard]] HomVec4 logMap(HomVec4 p, HomVec4 q);

}  // namespace vesk_geodesic
