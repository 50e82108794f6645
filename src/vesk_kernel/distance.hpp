// The Fubini-Study distance of RP^3 and the surface-distance <-> w
// conversions of the world of radius R.
#pragma once

#include <cmath>

#include "vesk_kernel/hom_vec4.hpp"

namespace vesk_kernel {

// The world's radius in kilometres.
inline constexpr double R_ULMORA_KM = 5838.4;

// The angle between the lines of a and b, in [0, pi/2]; 0 when either norm is
// below the floor 1e-15, and 0 for NaN (the clamp takes a NaN ratio to 1).
[[nodiscard]] inline double fsDistance(HomVec4 a, HomVec4 b) {
    const double norm_a = detail::normOf(a);
    const double norm_b = detail::normOf(b);
    if (norm_a < 1e-15 || norm_b < 1e-15) return 0.0;
    const double d = std::fabs(a.dot(b)) / (norm_a * norm_b);
    // std::min(d, 1.0) would keep a NaN d; the bound must win over NaN.
    const double cos_theta = d < 1.0 ? d : 1.0;
    return std::acos(cos_theta);
}

// cos(s_meters / (2 R_meters)).
[[nodiscard]] double wFromDistance(double s_meters, double R_meters);

// (2 R_meters) acos(W) with W clamped to [-1, 1]; a NaN W acts as 1.
[[nodiscard]] double sFromW(double W, double R_meters);

}  // namespace vesk_kernel
