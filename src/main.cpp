// vesk_check: the named checks of the kernel and the geodesic layer, in the
// runner's order.
#include <array>

#include "platform/runner.hpp"
#include "vesk_kernel/checks.hpp"

namespace {

using vesk_platform::NamedCheck;
namespace kc = vesk_kernel::checks;

constexpr std::array table = {
    NamedCheck{"vesk_kernel.test.HomVec4: constructors and cartesian dehomogenization",
               kc::homVec4ConstructorsAndCartesian},
    NamedCheck{"vesk_kernel.test.HomVec4: normalization on S³", kc::homVec4Normalization},
    NamedCheck{"vesk_kernel.test.HomVec4: dot product and isSamePoint", kc::homVec4DotAndIsSamePoint},
    NamedCheck{"vesk_kernel.test.HomVec4: antipodal check Z/2Z", kc::homVec4Antipodal},
    NamedCheck{"vesk_kernel.test.HomVec4: affine card selection", kc::homVec4AffineCard},
    NamedCheck{"vesk_kernel.test.Fubini-Study distance: known values", kc::fsDistanceKnownValues},
    NamedCheck{"vesk_kernel.test.w_from_distance / s_from_W round-trip", kc::wFromDistanceRoundTrip},
};

}  // namespace

int main(int argc, char** argv) { return vesk_platform::runMain(argc, argv, table); }
