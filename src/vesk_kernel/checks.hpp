// The kernel's named checks, in the runner's order.
#pragma once

#include "platform/check.hpp"

namespace vesk_kernel::checks {

using vesk_platform::Check;

Check homVec4ConstructorsAndCartesian();
Check homVec4Normalization();
Check homVec4DotAndIsSamePoint();
Check homVec4Antipodal();
Check homVec4AffineCard();
Check fsDistanceKnownValues();
Check wFromDistanceRoundTrip();

}  // namespace vesk_kernel::checks
