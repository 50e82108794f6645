// Orthogonal velocity, parallel transport and the logarithm map.
#include "vesk_geodesic/tangent.hpp"

#include <cmath>

namespace vesk_geodesic {

HomVec4 orthogonalVelocity(HomVec4 p) {
    const double aw = std::fabs(p.w);
    const double ax = std::fabs(p.x);
    const double ay = std::fabs(p.y);
    const double az = std::fabs(p.z);
    // Non-strict chains: a tie goes to the earlier axis of w, x, y, z, and a
    // NaN fails every comparison and falls through to z.
    HomVec4 v;
    if (aw <= ax && aw <= ay && aw <= az) {
        v = HomVec4::init((-p.w) * p.x, (-p.w) * p.y, (-p.w) * p.z, 1.0 - p.w * p.w);
    } else if (ax <= ay && ax <= az) {
        v = HomVec4::init(1.0 - p.x * p.x, (-p.x) * p.y, (-p.x) * p.z, (-p.x) * p.w);
    } else if (ay <= az) {
        v = HomVec4::init((-p.y) * p.x, 1.0 - p.y * p.y, (-p.y) * p.z, (-p.y) * p.w);
    } else {
        v = HomVec4::init((-p.z) * p.x, (-p.z) * p.y, 1.0 - p.z * p.z, (-p.z) * p.w);
    }
    // |v|^2 >= 3/4 for finite p, so the normalisation fallback never occurs.
    return v.normalize();
}

HomVec4 parallelTransport(HomVec4 p, HomVec4 v, HomVec4 w, double t) {
    const double ct = std::cos(t);
    const double st = std::sin(t);
    const double wp = w.dot(p);
    const double wv = w.dot(v);
    // Parallel part wp gamma(t) + wv gamma'(t); perpendicular part w less its
    // components along p and v.
    const double a = wp * ct - wv * st;
    const double b = wp * st + wv * ct;
    const double parallel_x = (a * p.x) + (b * v.x);
    const double parallel_y = (a * p.y) + (b * v.y);
    const double parallel_z = (a * p.z) + (b * v.z);
    const double parallel_w = (a * p.w) + (b * v.w);
    const double perp_x = (w.x - wp * p.x) - wv * v.x;
    const double perp_y = (w.y - wp * p.y) - wv * v.y;
    const double perp_z = (w.z - wp * p.z) - wv * v.z;
    const double perp_w = (w.w - wp * p.w) - wv * v.w;
    return HomVec4::init(parallel_x + perp_x, parallel_y + perp_y, parallel_z + perp_z, parallel_w + perp_w);
}

HomVec4 logMap(HomVec4 p, HomVec4 q) {
    const double d = vesk_kernel::fsDistance(p, q);
    if (d < 1e-15) return HomVec4::zero();
    const double cos_d = std::cos(d);
    const double sin_d = std::sin(d);
    // Unreachable while d <= pi/2 passes the first guard; kept as a guard
    // against the division.
    if (std::fabs(sin_d) < 1e-15) return HomVec4::zero();
    const double scale = d / sin_d;
    return HomVec4::init(scale * (q.x - cos_d * p.x), scale * (q.y - cos_d * p.y), scale * (q.z - cos_d * p.z),
                         scale * (q.w - cos_d * p.w));
}

}  // namespace vesk_geodesic
