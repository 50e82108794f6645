// Norm, normalisation and dehomogenisation of HomVec4.
#include "vesk_kernel/hom_vec4.hpp"

#include <cmath>

#include "vesk_platform/lanes.hpp"

namespace vesk_kernel {

namespace lanes = vesk_platform::lanes;

double HomVec4::norm() const { return detail::normOf(*this); }

HomVec4 HomVec4::normalize() const {
    const double n = norm();
    if (n < 1e-15) return init(0.0, 0.0, 0.0, 1.0);
    // The four divisions by n, in lanes.
    const lanes::Quad q = lanes::Quad::of(x, y, z, w) / lanes::Quad::splat(n);
    return init(q[0], q[1], q[2], q[3]);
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
