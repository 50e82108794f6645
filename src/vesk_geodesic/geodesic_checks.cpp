// Named checks of the closed-form geodesics.
#include "vesk_geodesic/checks.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace vesk_geodesic::checks {

using vesk_platform::expectApproxEqAbs;

namespace {
// Multiples of pi as double literals, shared by the checks below; quarter_pi and three_quarter_pi
// reach both branches of fsDistanceAlongGeodesic's min.
constexpr double quarter_pi = 0.7853981633974483;
constexpr double half_pi = 1.5707963267948966;
constexpr double three_quarter_pi = 2.356194490192345;
constexpr double pi = 3.141592653589793;
}  // namespace

Check exactStaysOnS3() {
    const HomVec4 p = HomVec4::init(1, 0, 0, 0);
    const HomVec4 v = HomVec4::init(0, 1, 0, 0);
    // p and v are orthonormal, so at pi/4 the point is (0.7071, 0.7071, 0, 0), whose norm is 1.
    const HomVec4 g = geodesicExact(p, v, quarter_pi);
    TRY(expectApproxEqAbs(1.0, g.norm(), 1e-10));
    return {};
}

Check exactAtZeroIsP() {
    const HomVec4 p = HomVec4::init(0.6, 0, 0, 0.8);
    const HomVec4 v = HomVec4::init(0, 1, 0, 0);
    // At t = 0, cos is 1 and sin is 0, so every component of p comes back.
    const HomVec4 g = geodesicExact(p, v, 0.0);
    TRY(expectApproxEqAbs(p.x, g.x, 1e-10));
    TRY(expectApproxEqAbs(p.y, g.y, 1e-10));
    TRY(expectApproxEqAbs(p.z, g.z, 1e-10));
    TRY(expectApproxEqAbs(p.w, g.w, 1e-10));
    return {};
}

Check exactAtHalfPiIsV() {
    const HomVec4 p = HomVec4::init(1, 0, 0, 0);
    const HomVec4 v = HomVec4::init(0, 1, 0, 0);
    const HomVec4 g = geodesicExact(p, v, half_pi);
    TRY(expectApproxEqAbs(0.0, g.x, 1e-10));
    TRY(expectApproxEqAbs(1.0, g.y, 1e-10));
    return {};
}

Check exactAtPiIsAntipode() {
    const HomVec4 p = HomVec4::init(1, 0, 0, 0);
    const HomVec4 v = HomVec4::init(0, 1, 0, 0);
    // sin(pi) in double is about 1.2e-16 rather than 0, well inside the 1e-10 tolerance on y.
    const HomVec4 g = geodesicExact(p, v, pi);
    TRY(expectApproxEqAbs(-1.0, g.x, 1e-10));
    TRY(expectApproxEqAbs(0.0, g.y, 1e-10));
    return {};
}

// For 3pi/4, r = 3pi/4 and pi - r = pi/4 is smaller, so pi/4 is expected; the first three cases
// take r itself.
Check fsDistanceAlongGeodesicValues() {
    struct Case {
        double t, expected;
    };
    const Case cases[] = {
        {0.0, 0.0},
        {quarter_pi, quarter_pi},
        {half_pi, half_pi},
        {three_quarter_pi, quarter_pi},
    };
    for (const Case& c : cases) TRY(expectApproxEqAbs(c.expected, fsDistanceAlongGeodesic(c.t), 1e-10));
    return {};
}

}  // namespace vesk_geodesic::checks
