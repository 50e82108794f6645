// The build-time matrix constructor, which refuses a singular matrix.
#pragma once

#include <array>
#include <cstddef>

#include "vesk_kernel/pgl4.hpp"

namespace vesk_kernel {

using RowMajor4 = std::array<std::array<double, 4>, 4>;

// Singular for the build-time constructor: an entry that is infinite, NaN or
// above 1e75 in magnitude, or |det| < 1e-15. The bound keeps every product of
// the determinant finite (at most ~2.4e301 summed), so the determinant of an
// accepted matrix can always be evaluated while building.
[[nodiscard]] constexpr bool isSingularRowMajor(const RowMajor4& m) {
    for (const auto& row : m)
        for (const double e : row)
            if (!(e >= -1e75 && e <= 1e75)) return true;  // NaN fails both
    const double d = PGL4::fromRowMajor(m).det();
    const double abs_d = d < 0.0 ? -d : d;
    return abs_d < 1e-15;
}

// The matrix of the rows of M, whose value is fixed when the program is built;
// a singular M stops the build. At run time only fromRowMajor(M) remains.
template <RowMajor4 M>
[[nodiscard]] constexpr PGL4 pglFromHomogeneous() {
    static_assert(!isSingularRowMajor(M),
                  "pglFromHomogeneous: the matrix is singular (an entry is not finite or above 1e75 in "
                  "magnitude, or |det| < 1e-15)");
    return PGL4::fromRowMajor(M);
}

}  // namespace vesk_kernel
