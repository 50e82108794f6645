// Closed-form geodesics.
#include "vesk_geodesic/geodesic.hpp"

#include <cmath>

namespace vesk_geodesic {

HomVec4 geodesicScaled(HomVec4 p, HomVec4 v, double t) {
    const double speed = v.norm();
    if (speed < 1e-15) return p;
    const double st = speed * t;
    const double ct = std::cos(st);
    const double sn = std::sin(st);
    // One reciprocal, multiplied into each sn * v_i: the velocity is never
    // normalised on its own.
    const double inv_speed = 1.0 / speed;
    return HomVec4::init((ct * p.x) + ((sn * v.x) * inv_speed), (ct * p.y) + ((sn * v.y) * inv_speed),
                         (ct * p.z) + ((sn * v.z) * inv_speed), (ct * p.w) + ((sn * v.w) * inv_speed));
}

HomVec4 expMap(HomVec4 p, HomVec4 v) { return geodesicScaled(p, v, 1.0); }

double fsDistanceAlongGeodesic(double t) {
    constexpr double pi = 3.141592653589793;
    const double abs_t = std::fabs(t);
    // fmod is exact: abs_t - k pi for the truncated quotient k.
    const double reduced = std::fmod(abs_t, pi);
    const double other = pi - reduced;
    return other < reduced ? other : reduced;
}

}  // namespace vesk_geodesic
