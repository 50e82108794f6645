// The homogeneous 4-vector: a point of RP^3, a point of S^3, or a tangent
// vector, with its Euclidean operations and the kernel's tolerance W_EPS.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "vesk_platform/lanes.hpp"

namespace vesk_kernel {

// Tolerance for w near zero, and the wide tolerance of several checks.
inline constexpr double W_EPS = 1e-6;

// The four standard affine charts, named by the coordinate that is non-zero.
enum class AffineCard : std::uint8_t { UW = 0, UX = 1, UY = 2, UZ = 3 };

struct HomVec4 {
    double x = 0, y = 0, z = 0, w = 0;

    [[nodiscard]] static constexpr HomVec4 init(double X, double Y, double Z, double W) { return {X, Y, Z, W}; }

    // The affine point (x, y, z) in the chart w = 1.
    [[nodiscard]] static constexpr HomVec4 fromCartesian(double X, double Y, double Z) { return {X, Y, Z, 1.0}; }

    // (0, 0, 0, 0), each +0.0; not the fallback of normalize.
    [[nodiscard]] static constexpr HomVec4 zero() { return {0.0, 0.0, 0.0, 0.0}; }

    // Affine coordinates (x/w, y/w, z/w). When |w| < W_EPS the point counts as
    // at infinity: its direction divided by the four-component norm, or
    // (0, 0, 0) below the norm floor 1e-15.
    [[nodiscard]] std::array<double, 3> cartesian3() const;

    // sqrt(((x*x + y*y) + z*z) + w*w), unscaled: overflows past ~1.34e154.
    [[nodiscard]] double norm() const;

    // Unit vector along the receiver. Below the norm floor (1e-15) the answer
    // is (0, 0, 0, 1) instead of a division by a vanishing norm; NaN passes
    // through.
    [[nodiscard]] HomVec4 normalize() const;

    // ((x*b.x + y*b.y) + z*b.z) + w*b.w, summed from the first product. The
    // four products are formed in lanes; the sum runs in order.
    [[nodiscard, gnu::always_inline]] constexpr double dot(HomVec4 b) const {
        if consteval {
            return ((x * b.x + y * b.y) + z * b.z) + w * b.w;
        } else {
            using Q = vesk_platform::lanes::Quad;
            const Q p = Q::of(x, y, z, w) * Q::of(b.x, b.y, b.z, b.w);
            return ((p[0] + p[1]) + p[2]) + p[3];
        }
    }

    // Whether a and b name one projective point within tol: both norms at
    // least tol, and |cos| of their angle above 1 - tol. NaN gives false.
    [[nodiscard]] bool isSamePoint(HomVec4 b, double tol) const;

    // Whether b is the antipode of the receiver under p ~ -p; always equal to
    // isSamePoint(b, tol).
    [[nodiscard]] bool isAntipodalTo(HomVec4 b, double tol) const;

    // The chart of the largest |coordinate|, ties going to w, then x, then y.
    [[nodiscard]] AffineCard pickBestCard() const;
};

namespace detail {

// The body of HomVec4::norm, for kernel operations that need a norm in their
// own inlined code; HomVec4::norm itself stays an ordinary function.
[[nodiscard, gnu::always_inline]] inline double normOf(HomVec4 v) { return std::sqrt(v.dot(v)); }

}  // namespace detail

}  // namespace vesk_kernel
