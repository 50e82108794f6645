// The kernel's named checks, in the runner's order.
#pragma once

#include "vesk_platform/check.hpp"

namespace vesk_kernel::checks {

using vesk_platform::Check;

// Each takes no arguments and returns a Check; the definitions shown end with return {} once every
// expectation has passed.
Check homVec4ConstructorsAndCartesian();
Check homVec4Normalization();
Check homVec4DotAndIsSamePoint();
Check homVec4Antipodal();
Check homVec4AffineCard();
Check fsDistanceKnownValues();
Check pgl4IdentityAction();
Check pgl4Determinant();
Check pgl4TranslationAndScale();
Check pgl4NewtonSchulzInverse();
Check pgl4NormalizeDet();
Check pgl4RotationPreservesNorm();
Check simdDot4AndNormalize();
Check cordicInverseSqrt();
Check resonanceAntisymmetric();
Check projectorIdempotent();
Check deformedProductAtZero();
// Defined beside fsDistanceKnownValues in the distance checks, yet listed after the operator
// checks, so it runs after them.
Check wFromDistanceRoundTrip();
Check pgl4ComptimeFromHomogeneous();

}  // namespace vesk_kernel::checks
