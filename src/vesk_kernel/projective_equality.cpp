// Projective equality, the antipodal comparison and the best affine chart.
#include <cmath>

#include "vesk_kernel/hom_vec4.hpp"

namespace vesk_kernel {

// Compares |cosine| with 1 - tol, so v and -v match; (1,0,0,1) against (2,0,0,2) gives 4 / (√2 ·
// 2√2) = 1. A vector shorter than tol never matches.
bool HomVec4::isSamePoint(HomVec4 b, double tol) const {
    const double norm_a = norm();
    const double norm_b = b.norm();
    if (norm_a < tol || norm_b < tol) return false;
    const double d = std::fabs(dot(b)) / (norm_a * norm_b);
    return d > 1.0 - tol;
}

bool HomVec4::isAntipodalTo(HomVec4 b, double tol) const {
    return isSamePoint(init(-b.x, -b.y, -b.z, -b.w), tol);
}

// Ties go to w, then x, then y: for (5, -5, 1, 2), x wins over the equal y.
AffineCard HomVec4::pickBestCard() const {
    const double aw = std::fabs(w), ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (aw >= ax && aw >= ay && aw >= az) return AffineCard::UW;
    if (ax >= ay && ax >= az) return AffineCard::UX;
    if (ay >= az) return AffineCard::UY;
    return AffineCard::UZ;
}

}  // namespace vesk_kernel
