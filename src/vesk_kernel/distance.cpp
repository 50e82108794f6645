// Fubini-Study distance and the surface-distance conversions.
#include "vesk_kernel/distance.hpp"

#include <algorithm>
#include <cmath>

namespace vesk_kernel {

double fsDistance(HomVec4 a, HomVec4 b) {
    const double norm_a = a.norm();
    const double norm_b = b.norm();
    if (norm_a < 1e-15 || norm_b < 1e-15) return 0.0;
    const double d = std::fabs(a.dot(b)) / (norm_a * norm_b);
    // std::min(d, 1.0) would keep a NaN d; the bound must win over NaN.
    const double cos_theta = d < 1.0 ? d : 1.0;
    return std::acos(cos_theta);
}

double wFromDistance(double s_meters, double R_meters) { return std::cos(s_meters / (2.0 * R_meters)); }

double sFromW(double W, double R_meters) {
    const double upper = W < 1.0 ? W : 1.0;            // NaN becomes 1.0
    const double clamped = upper > -1.0 ? upper : -1.0;
    return (2.0 * R_meters) * std::acos(clamped);
}

}  // namespace vesk_kernel
