// vesk_check: the named checks of the kernel and the geodesic layer, in the
// runner's order.
#include <array>

#include "vesk_platform/runner.hpp"
#include "vesk_geodesic/checks.hpp"
#include "vesk_kernel/checks.hpp"

namespace {

using vesk_platform::NamedCheck;
namespace gc = vesk_geodesic::checks;
namespace kc = vesk_kernel::checks;

// Each entry pairs a display name with the function that runs the check. Class template argument
// deduction sizes the array from its 29 entries, so adding a check needs only its declaration in
// the module's checks.hpp, its definition and one line here. Each name starts with its module and
// test group, such as vesk_kernel.test.PGL4, followed by a description. The ten geodesic checks
// declared in vesk_geodesic/checks.hpp all appear, ahead of the kernel's nineteen.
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
    NamedCheck{"vesk_kernel.test.PGL4: identity action", kc::pgl4IdentityAction},
    NamedCheck{"vesk_kernel.test.PGL4: determinant", kc::pgl4Determinant},
    NamedCheck{"vesk_kernel.test.PGL4: translation and scale", kc::pgl4TranslationAndScale},
    NamedCheck{"vesk_kernel.test.PGL4: Newton-Schulz inverse", kc::pgl4NewtonSchulzInverse},
    NamedCheck{"vesk_kernel.test.PGL4: normalizeDet → det ≈ 1", kc::pgl4NormalizeDet},
    NamedCheck{"vesk_kernel.test.PGL4: rotation preserves norm", kc::pgl4RotationPreservesNorm},
    NamedCheck{"vesk_kernel.test.SIMD: dot4 and normalize", kc::simdDot4AndNormalize},
    NamedCheck{"vesk_kernel.test.CORDIC inverse sqrt", kc::cordicInverseSqrt},
    NamedCheck{"vesk_kernel.test.Resonance J = A − Aᵀ is antisymmetric", kc::resonanceAntisymmetric},
    NamedCheck{"vesk_kernel.test.Projector Π_Λ is idempotent: Π² = Π", kc::projectorIdempotent},
    NamedCheck{"vesk_kernel.test.Deformed tensor product: ε=0 is standard mul", kc::deformedProductAtZero},
    NamedCheck{"vesk_kernel.test.w_from_distance / s_from_W round-trip", kc::wFromDistanceRoundTrip},
    NamedCheck{"vesk_kernel.test.PGL4 comptime: pglFromHomogeneous rejects singular",
               kc::pgl4ComptimeFromHomogeneous},
};

}  // namespace

// argc and argv pass to runMain untouched along with the table, and runMain's return value becomes
// the process exit status.
int main(int argc, char** argv) { return vesk_platform::runMain(argc, argv, table); }
