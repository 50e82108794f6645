// The elementary transformations of RP^3: scale, translation, rotation about z.
#pragma once

#include <cmath>

#include "vesk_kernel/pgl4.hpp"

namespace vesk_kernel {

// (x, y, z, w) -> (sx x, sy y, sz z, w); factors stored unchanged.
[[nodiscard]] constexpr PGL4 pglScale(double sx, double sy, double sz) {
    return PGL4::init({sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1});
}

// (x, y, z, w) -> (x + tx w, y + ty w, z + tz w, w): points at infinity stay.
[[nodiscard]] constexpr PGL4 pglTranslate(double tx, double ty, double tz) {
    return PGL4::init({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1});
}

// Counter-clockwise about +z by angle radians: (c x - s y, s x + c y, z, w).
// Entry (0, 1) is -s, so -0.0 for angle 0.
[[nodiscard]] inline PGL4 pglRotateZ(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return PGL4::init({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

}  // namespace vesk_kernel
