// Determinant normalisation of PGL4.
#include <cmath>
#include <cstddef>

#include "vesk_kernel/pgl4.hpp"

namespace vesk_kernel {

PGL4 PGL4::normalizeDet() const {
    const double d = det();
    if (std::fabs(d) < 1e-15) return *this;
    // Positive, so every entry and the determinant's sign survive.
    const double det_scale = std::pow(std::fabs(d), -0.25);
    PGL4 result = *this;
    for (std::size_t i = 0; i < 16; ++i) vesk_platform::at(result.data, i) = det_scale * vesk_platform::at(result.data, i);
    return result;
}

}  // namespace vesk_kernel
