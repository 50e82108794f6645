// vesk_check: the named checks of the kernel and the geodesic layer, in the
// runner's order.
#include <array>

#include "platform/runner.hpp"
#include "vesk_geodesic/checks.hpp"
#include "vesk_kernel/checks.hpp"

namespace {

using vesk_platform::NamedCheck;
namespace gc = vesk_geodesic::checks;
namespace kc = vesk_kernel::checks;

constexpr std::array table = {
    NamedCheck{"vesk_geodesic.test.Geodesic: exact solution stays on S³", gc::exactStaysOnS3},
    NamedCheck{"vesk_geodesic.test.Geodesic: γ(0) = p", gc::exactAtZeroIsP},
    NamedCheck{"vesk_geodesic.test.Geodesic: γ(π/2) = v when p ⟂ v", gc::exactAtHalfPiIsV},
    NamedCheck{"vesk_geodesic.test.Geodesic: γ(π) = −p (antipodal point)", gc::exactAtPiIsAntipode},
    NamedCheck{"vesk_geodesic.test.Geodesic: FS distance along geodesic", gc::fsDistanceAlongGeodesicValues},
    NamedCheck{"vesk_geodesic.test.Geodesic: orthogonal velocity ⟂ p", gc::orthogonalVelocityIsOrthogonal},
    NamedCheck{"vesk_geodesic.test.Geodesic: RK4 vs exact solution", gc::rk4VsExact},
    NamedCheck{"vesk_geodesic.test.Geodesic: parallel transport preserves norm", gc::parallelTransportPreservesNorm},
    NamedCheck{"vesk_geodesic.test.Geodesic: exp/log round-trip", gc::expLogRoundTrip},
    NamedCheck{"vesk_geodesic.test.Geodesic: renormalize on S³", gc::renormalizeOnS3Check},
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
