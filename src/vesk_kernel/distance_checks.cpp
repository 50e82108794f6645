// Named checks of the Fubini-Study distance and the s <-> w conversions.
#include "vesk_kernel/checks.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_kernel::checks {

using vesk_platform::expectApproxEqAbs;

Check fsDistanceKnownValues() {
    struct Case {
        HomVec4 a, b;
        double expected, tolerance;
    };
    // acos near 1 magnifies rounding: a cosine of 1 - 2.2e-16 already gives about 2.1e-8, so the
    // antipodal pair, whose normalised components are rounded, gets the wider W_EPS instead of
    // 1e-10.
    const Case cases[] = {
        {HomVec4::init(1, 0, 0, 0), HomVec4::init(1, 0, 0, 0), 0.0, 1e-10},
        {HomVec4::init(1, 0, 0, 0), HomVec4::init(0, 1, 0, 0), 1.5707963267948966, 1e-10},
        // Antipodes name one projective point.
        {HomVec4::init(1, 0, 0, 1).normalize(), HomVec4::init(-1, 0, 0, -1).normalize(), 0.0, W_EPS},
        {HomVec4::init(1, 0, 0, 0).normalize(), HomVec4::init(1, 0, 0, 1).normalize(), 0.7853981633974483, 1e-10},
    };
    for (const Case& c : cases) TRY(expectApproxEqAbs(c.expected, fsDistance(c.a, c.b), c.tolerance));
    return {};
}

// 1 km on a world of radius 5838.4 km gives W = cos(1000 / 11676800), about 1 - 3.7e-9, where acos
// is badly conditioned; hence a tolerance of 1 cm rather than a tight one.
Check wFromDistanceRoundTrip() {
    constexpr double s = 1000.0;
    constexpr double R = R_ULMORA_KM * 1000.0;
    const double W = wFromDistance(s, R);
    const double s_back = sFromW(W, R);
    TRY(expectApproxEqAbs(s, s_back, 0.01));
    return {};
}

}  // namespace vesk_kernel::checks
