// The surface-distance conversions.
#include "vesk_kernel/distance.hpp"

#include <cmath>

namespace vesk_kernel {

// The angle is half of s / R: s = pi R gives cos(pi/2), about 0, and s = 0 gives 1.
double wFromDistance(double s_meters, double R_meters) { return std::cos(s_meters / (2.0 * R_meters)); }

double sFromW(double W, double R_meters) {
    const double upper = W < 1.0 ? W : 1.0;            // NaN becomes 1.0
    const double clamped = upper > -1.0 ? upper : -1.0;
    // Upper bound first, then lower, so acos sees only [-1, 1]; W = -3 gives 2 R pi.
    return (2.0 * R_meters) * std::acos(clamped);
}

}  // namespace vesk_kernel
