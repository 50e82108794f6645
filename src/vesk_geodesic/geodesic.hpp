// Closed-form great circles of S^3: unit speed, any speed, the exponential
// map, and the Fubini-Study distance reached along a unit-speed geodesic.
#pragma once

#include <cmath>

#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_geodesic {

using vesk_kernel::HomVec4;

// cos t * p + sin t * v: the unit-speed great circle through p with unit
// tangent v, at arc length t. Neither checked nor normalised.
[[nodiscard]] inline HomVec4 geodesicExact(HomVec4 p, HomVec4 v, double t) {
    const double ct = std::cos(t);
    const double st = std::sin(t);
    return HomVec4::init((ct * p.x) + (st * v.x), (ct * p.y) + (st * v.y), (ct * p.z) + (st * v.z),
                         (ct * p.w) + (st * v.w));
}

// cos(|v| t) * p + sin(|v| t) * v / |v|. Below the norm floor (|v| < 1e-15)
// p itself, for every t.
[[nodiscard]] HomVec4 geodesicScaled(HomVec4 p, HomVec4 v, double t);

// The exponential map of v at p: geodesicScaled(p, v, 1.0).
[[nodiscard]] HomVec4 expMap(HomVec4 p, HomVec4 v);

// min(r, pi - r) with r = |t| mod pi, in [0, pi/2]; NaN for a NaN or
// infinite t.
[[nodiscard]] double fsDistanceAlongGeodesic(double t);

}  // namespace vesk_geodesic
