// Named check of renormalisation.
#include "vesk_geodesic/checks.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace vesk_geodesic::checks {

using vesk_platform::expectApproxEqAbs;

Check renormalizeOnS3Check() {
    // The position has length about 1.0103 and a dot product of 0.02 with the velocity (0, 1, 0,
    // 0), so both its norm and its tangency need correcting.
    const GeodesicState bad_state = GeodesicState::init({1.01, 0.02, 0.01, 0.01}, {0, 1, 0, 0});
    const GeodesicState fixed = renormalizeOnS3(bad_state);
    const HomVec4 q = fixed.pos();
    const HomVec4 v = fixed.vel();
    TRY(expectApproxEqAbs(1.0, q.norm(), 1e-10));
    TRY(expectApproxEqAbs(0.0, q.dot(v), 1e-10));
    return {};
}

}  // namespace vesk_geodesic::checks
