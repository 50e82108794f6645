// The Fubini-Study distance of RP^3 and the surface-distance <-> w
// conversions of the world of radius R.
#pragma once

#include "vesk_kernel/hom_vec4.hpp"

namespace vesk_kernel {

// The world's radius in kilometres.
inline constexpr double R_ULMORA_KM = 5838.4;

// The angle between the lines of a and b, in [0, pi/2]; 0 when either norm is
// below the floor 1e-15, and 0 for NaN (the clamp takes a NaN ratio to 1).
[[nodiscard]] double fsDistance(HomVec4 a, HomVec4 b);

// cos(s_meters / (2 R_meters)).
[[nodiscard]] double wFromDistance(double s_meters, double R_meters);

// (2 R_meters) acos(W) with W clamped to [-1, 1]; a NaN W acts as 1.
[[nodiscard]] double sFromW(double W, double R_meters);

}  // namespace vesk_kernel
