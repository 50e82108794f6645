// Named checks of the tangent-vector operations.
#include "vesk_geodesic/checks.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace vesk_geodesic::checks {

using vesk_kernel::W_EPS;
using vesk_platform::expectApproxEqAbs;

// With p = (0.6, 0, 0, 0.8) the smallest |p_k| is 0, shared by y and z, and y wins the tie, so v
// is e_y scaled by 1 - 0 = 1 with signed zeros elsewhere: exactly orthogonal and of unit norm.
Check orthogonalVelocityIsOrthogonal() {
    const HomVec4 p = HomVec4::init(0.6, 0, 0, 0.8);
    const HomVec4 v = orthogonalVelocity(p);
    TRY(expectApproxEqAbs(0.0, p.dot(v), 1e-8));
    TRY(expectApproxEqAbs(1.0, v.norm(), 1e-8));
    return {};
}

// w = e_z is orthogonal to both p and v, so wp = wv = 0, the parallel part vanishes and the
// perpendicular part is w itself; the transported vector must equal w at any t.
Check parallelTransportPreservesNorm() {
    const HomVec4 p = HomVec4::init(1, 0, 0, 0);
    const HomVec4 v = HomVec4::init(0, 1, 0, 0);
    const HomVec4 w = HomVec4::init(0, 0, 1, 0);
    // The double nearest pi/3, one ulp above the quotient of the double pi by 3.
    const HomVec4 w_transported = parallelTransport(p, v, w, 1.0471975511965979);
    TRY(expectApproxEqAbs(w.norm(), w_transported.norm(), 1e-10));
    TRY(expectApproxEqAbs(w.x, w_transported.x, 1e-10));
    TRY(expectApproxEqAbs(w.y, w_transported.y, 1e-10));
    TRY(expectApproxEqAbs(w.z, w_transported.z, 1e-10));
    TRY(expectApproxEqAbs(w.w, w_transported.w, 1e-10));
    return {};
}

// The points are a quarter turn apart, so d = pi/2 and logMap returns (pi/2)(q - cos d p), about
// (0, pi/2, 0, 0), which expMap must carry back to q; only x and y are compared.
Check expLogRoundTrip() {
    const HomVec4 p = HomVec4::init(1, 0, 0, 0);
    const HomVec4 q = HomVec4::init(0, 1, 0, 0);
    const HomVec4 v = logMap(p, q);
    const HomVec4 q_back = expMap(p, v);
    TRY(expectApproxEqAbs(q.x, q_back.x, W_EPS));
    TRY(expectApproxEqAbs(q.y, q_back.y, W_EPS));
    return {};
}

}  // namespace vesk_geodesic::checks
