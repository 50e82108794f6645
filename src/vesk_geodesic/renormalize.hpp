// Pulling a drifted state back onto S^3 with a tangent velocity.
#pragma once

#include "vesk_geodesic/rk4.hpp"

namespace vesk_geodesic {

// Position scaled to length 1 (four divisions by its norm), velocity less its
// component along the new position; the velocity is projected, not rescaled.
// A position below the norm floor (1e-15) returns the state unchanged; a NaN
// in the position gives eight NaN.
[[nodiscard]] GeodesicState renormalizeOnS3(GeodesicState state);

}  // namespace vesk_geodesic
