// The geodesic layer's named checks, in the runner's order.
#pragma once

#include "vesk_platform/check.hpp"

namespace vesk_geodesic::checks {

using vesk_platform::Check;

Check exactStaysOnS3();
Check exactAtZeroIsP();
Check exactAtHalfPiIsV();
Check exactAtPiIsAntipode();
Check fsDistanceAlongGeodesicValues();
Check orthogonalVelocityIsOrthogonal();
Check rk4VsExact();
Check parallelTransportPreservesNorm();
Check expLogRoundTrip();
Check renormalizeOnS3Check();

}  // namespace vesk_geodesic::checks
