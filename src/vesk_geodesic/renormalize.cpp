// Renormalisation of a drifted state.
#include "vesk_geodesic/renormalize.hpp"

namespace vesk_geodesic {

GeodesicState renormalizeOnS3(GeodesicState state) {
    const HomVec4 q = state.pos();
    const double n = q.norm();
    // Returning early avoids dividing by a near-zero norm.
    if (n < 1e-15) return state;
    const HomVec4 q_norm = HomVec4::init(q.x / n, q.y / n, q.z / n, q.w / n);
    const HomVec4 v = state.vel();
    // vn is v's component along the unit position; subtracting vn * q_norm leaves v_tangent with
    // zero dot product against q_norm, up to rounding.
    const double vn = v.dot(q_norm);
    const HomVec4 v_tangent =
        HomVec4::init(v.x - vn * q_norm.x, v.y - vn * q_norm.y, v.z - vn * q_norm.z, v.w - vn * q_norm.w);
    return GeodesicState::fromHomVec4(q_norm, v_tangent);
}

}  // namespace vesk_geodesic
