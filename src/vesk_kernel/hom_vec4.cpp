// Norm, normalisation and dehomogenisation of HomVec4.
#include "vesk_kernel/hom_vec4.hpp"

#include <cmath>

namespace vesk_kernel {

double HomVec4::norm() const { return std::sqrt(dot(*this)); }

HomVec4 HomVec4::normalize() const {
    const double n = norm();
    if (n < 1e-15) return init(0.0, 0.0, 0.0, 1.0);
    return init(x / n, y / n, z / n, w / n);
}

std::array<double, 3> HomVec4::cartesian3() const {
    if (std::fabs(w) < W_EPS) {
        const double n = norm();
        if (n < 1e-15) return {0.0, 0.0, 0.0};
        return {x / n, y / n, z / n};
    }
    return {x / w, y / w, z / w};
}

}  // namespace vesk_kernel
