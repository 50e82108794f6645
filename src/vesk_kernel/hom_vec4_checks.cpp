// Named checks of HomVec4: constructors, dehomogenisation, normalisation,
// projective equality and affine charts.
#include "vesk_kernel/checks.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_kernel::checks {

using vesk_platform::expectApproxEqAbs;
using vesk_platform::expectTrue;

Check homVec4ConstructorsAndCartesian() {
    const HomVec4 v = HomVec4::fromCartesian(3, 4, 5);
    const auto c = v.cartesian3();
    TRY(expectApproxEqAbs(3.0, v.x, 1e-10));
    TRY(expectApproxEqAbs(4.0, v.y, 1e-10));
    TRY(expectApproxEqAbs(5.0, v.z, 1e-10));
    TRY(expectApproxEqAbs(1.0, v.w, 1e-10));
    TRY(expectApproxEqAbs(3.0, c[0], 1e-10));
    TRY(expectApproxEqAbs(4.0, c[1], 1e-10));
    TRY(expectApproxEqAbs(5.0, c[2], 1e-10));
    // w = 2 forces a real division: (2/2, 4/2, 6/2) = (1, 2, 3), unlike fromCartesian whose w = 1
    // returns its inputs.
    const auto h = HomVec4::init(2, 4, 6, 2).cartesian3();
    TRY(expectApproxEqAbs(1.0, h[0], 1e-10));
    TRY(expectApproxEqAbs(2.0, h[1], 1e-10));
    TRY(expectApproxEqAbs(3.0, h[2], 1e-10));
    return {};
}

// (3, 0, 0, 4) has norm 5, so each lane is divided by 5, giving (0.6, 0, 0, 0.8).
Check homVec4Normalization() {
    const HomVec4 n = HomVec4::init(3, 0, 0, 4).normalize();
    TRY(expectApproxEqAbs(1.0, n.norm(), 1e-10));
    TRY(expectApproxEqAbs(0.6, n.x, 1e-10));
    TRY(expectApproxEqAbs(0.8, n.w, 1e-10));
    return {};
}

Check homVec4DotAndIsSamePoint() {
    const HomVec4 a = HomVec4::init(1, 0, 0, 0);
    const HomVec4 b = HomVec4::init(1, 0, 0, 0);
    const HomVec4 c = HomVec4::init(0, 1, 0, 0);
    const HomVec4 neg_a = HomVec4::init(-1, 0, 0, 0);
    TRY(expectApproxEqAbs(1.0, a.dot(b), 1e-10));
    TRY(expectApproxEqAbs(0.0, a.dot(c), 1e-10));
    // isSamePoint compares lines, not vectors: -a names the same point as a because |cos| of their
    // angle is 1.
    TRY(expectTrue(a.isSamePoint(neg_a, 1e-8)));
    return {};
}

Check homVec4Antipodal() {
    const HomVec4 p = HomVec4::init(1, 2, 3, 4);
    const HomVec4 neg_p = HomVec4::init(-1, -2, -3, -4);
    const HomVec4 other = HomVec4::init(1, 2, 3, 5);
    TRY(expectTrue(p.isAntipodalTo(neg_p, 1e-8)));
    // (1, 2, 3, 5) is no multiple of p: |cos| = 34 / sqrt(30 * 39), about 0.994, far below 1 -
    // 1e-8.
    TRY(expectTrue(!p.isAntipodalTo(other, 1e-8)));
    return {};
}

Check homVec4AffineCard() {
    struct Case {
        HomVec4 v;
        AffineCard expected;
    };
    // The largest |coordinate| is 4 in w, 5 in x, 6 in y, 7 in z; no case ties, so the tie order
    // goes untested here.
    const Case cases[] = {
        {HomVec4::init(1, 2, 3, 4), AffineCard::UW},
        {HomVec4::init(5, 1, 1, 1), AffineCard::UX},
        {HomVec4::init(1, 6, 1, 1), AffineCard::UY},
        {HomVec4::init(1, 1, 7, 1), AffineCard::UZ},
    };
    for (const Case& c : cases) TRY(expectTrue(c.v.pickBestCard() == c.expected));
    return {};
}

}  // namespace vesk_kernel::checks
