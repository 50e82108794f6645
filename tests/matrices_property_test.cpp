// Projective matrices, their constructors, the determinant, the inverse and
// the matrix operators over a seeded stream of hostile inputs: IEEE rules
// where nothing is guarded, the defined values where something is, and the
// same bits from the same inputs.
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "hostile.hpp"
#include "reference.hpp"
#include "vesk_kernel/pgl4_inverse.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;
using vesk_test::Hostile;
using vesk_test::isPlusZero;
using vesk_test::callTwice;
using vesk_test::sameBits;
using vesk_test::show;

// Inputs drawn per test; each loop also stops after the first round that fails, so one bad input
// reports once.
constexpr int rounds = 3000;

bool anyNaN(const PGL4& m) {
    for (double e : m.data)
        if (std::isnan(e)) return true;
    return false;
}
bool allNaN(const PGL4& m) {
    for (double e : m.data)
        if (!std::isnan(e)) return false;
    return true;
}

// The product x y of two factors is NaN by IEEE rules alone.
bool nanProduct(double x, double y) {
    return std::isnan(x) || std::isnan(y) || (std::isinf(x) && y == 0.0) || (x == 0.0 && std::isinf(y));
}

// Sums in apply and mul start from +0.0, so no component is -0.0.
bool noMinusZero(double d) { return !(d == 0.0 && std::signbit(d)); }

TEST(MatrixProperties, ApplyAndMul) {
    Hostile in(0x5eed0101);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const PGL4 a = in.matrix(), b = in.matrix();
        const HomVec4 v = in.vec();
        const HomVec4 av = callTwice("apply", [](PGL4 m, HomVec4 u) { return m.apply(u); }, a, v);
        const PGL4 ab = callTwice("mul", [](PGL4 m, PGL4 n) { return m.mul(n); }, a, b);
        const std::array<double, 4> comp = {v.x, v.y, v.z, v.w}, out = {av.x, av.y, av.z, av.w};
        for (std::size_t r = 0; r < 4; ++r) {
            bool nan_row = false;
            // An entry is required to be NaN only when one of its products is. A NaN from adding
            // opposite infinities is allowed but not required.
            for (std::size_t c = 0; c < 4; ++c) nan_row = nan_row || nanProduct(a.get(r, c), comp[c]);
            if (nan_row) { EXPECT_TRUE(std::isnan(out[r])) << r; }
            EXPECT_TRUE(noMinusZero(out[r])) << r;
            for (std::size_t c = 0; c < 4; ++c) {
                bool nan_entry = false;
                for (std::size_t k = 0; k < 4; ++k) nan_entry = nan_entry || nanProduct(a.get(r, k), b.get(k, c));
                if (nan_entry) { EXPECT_TRUE(std::isnan(ab.get(r, c))) << r << ", " << c; }
                EXPECT_TRUE(noMinusZero(ab.get(r, c))) << r << ", " << c;
            }
        }
        // Prints the round's inputs once, after all of its expectations.
        if (HasFailure()) ADD_FAILURE() << "a = " << show(a) << "\nb = " << show(b) << "\nv = " << show(v);
    }
}

TEST(MatrixProperties, MovesKeepEveryBit) {
    Hostile in(0x5eed0102);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const PGL4 m = in.matrix();
        const PGL4 t = callTwice("transpose", [](PGL4 a) { return a.transpose(); }, m);
        // Transposing twice must return every bit, NaN payloads and zero signs included.
        EXPECT_TRUE(sameBits(m, t.transpose()));
        std::array<std::array<double, 4>, 4> rows{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) rows[r][c] = m.data[r * 4 + c];
        // Rows read into storage order and transposed are the same matrix.
        EXPECT_TRUE(sameBits(PGL4::fromRowMajor(rows), m.transpose()));
        if (HasFailure()) ADD_FAILURE() << show(m);
    }
}

TEST(MatrixProperties, Constructors) {
    Hostile in(0x5eed0103);
    const PGL4 I = PGL4::identity();
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const double p = in.next(), q = in.next(), r = in.next();
        PGL4 scale = I, translate = I;
        // Indices 0, 5 and 10 are the first three diagonal slots (k*5), with data[15] left at the
        // identity's value.
        scale.data[0] = p, scale.data[5] = q, scale.data[10] = r;
        translate.data[12] = p, translate.data[13] = q, translate.data[14] = r;
        EXPECT_TRUE(sameBits(scale, callTwice("pglScale", pglScale, p, q, r)));
        EXPECT_TRUE(sameBits(translate, callTwice("pglTranslate", pglTranslate, p, q, r)));
        const PGL4 rot = callTwice("pglRotateZ", pglRotateZ, p);
        for (std::size_t k = 0; k < 16; ++k) {
            // Only storage slots 0, 1, 4 and 5 may differ from the identity; every other slot must
            // match it bit for bit.
            const bool rotation_entry = k == 0 || k == 1 || k == 4 || k == 5;
            if (!rotation_entry) {
                EXPECT_TRUE(sameBits(I.data[k], rot.data[k])) << k;
            } else if (!std::isfinite(p)) {
                EXPECT_TRUE(std::isnan(rot.data[k])) << k;
            }
        }
        // Slot 4 must be the exact negation of slot 1.
        if (std::isfinite(p)) { EXPECT_TRUE(sameBits(-rot.data[1], rot.data[4])); }
        if (HasFailure()) ADD_FAILURE() << show(p) << ", " << show(q) << ", " << show(r);
    }
}

TEST(MatrixProperties, DeterminantAndNormalisation) {
    Hostile in(0x5eed0104);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        PGL4 m = in.matrix();
        // A quarter of the rounds use a diagonal scale, so that extreme factors give determinants
        // that overflow to infinity or fall to zero.
        if (in.below(4) == 0) {
            const double sx = in.next();
            const double sy = in.next();
            const double sz = in.next();
            m = pglScale(sx, sy, sz);
        }
        const double d = callTwice("det", [](PGL4 a) { return a.det(); }, m);
        const PGL4 n = callTwice("normalizeDet", [](PGL4 a) { return a.normalizeDet(); }, m);
        if (anyNaN(m)) { EXPECT_TRUE(std::isnan(d)); }
        // The branches are ordered so that a NaN determinant, which fails the comparison, falls
        // through to the NaN branch. Below 1e-15 in magnitude the matrix comes back unchanged bit
        // for bit.
        if (std::fabs(d) < 1e-15) {
            EXPECT_TRUE(sameBits(m, n));
        } else if (std::isnan(d)) {
            EXPECT_TRUE(allNaN(n));
        } else if (std::isinf(d)) {
            // Scaled by +0: finite entries to zeros of their sign, infinite ones to NaN.
            for (std::size_t k = 0; k < 16; ++k) {
                if (std::isinf(m.data[k])) {
                    EXPECT_TRUE(std::isnan(n.data[k])) << k;
                } else {
                    EXPECT_TRUE(n.data[k] == 0.0 && std::signbit(n.data[k]) == std::signbit(m.data[k])) << k;
                }
            }
        } else {
            // A positive factor: every entry keeps its sign, the determinant
            // its sign and (for a tame matrix) a magnitude near 1.
            for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(std::signbit(n.data[k]), std::signbit(m.data[k])) << k;
            // Tame means a determinant above 1e-3 in magnitude and every entry within 10. Only
            // then must the normalized determinant lie within W_EPS of the original's sign, plus
            // or minus 1.
            bool tame = std::fabs(d) > 1e-3;
            for (double e : m.data) tame = tame && std::fabs(e) <= 10.0;
            if (tame) { EXPECT_NEAR(n.det(), d > 0 ? 1.0 : -1.0, W_EPS); }
        }
        if (HasFailure()) ADD_FAILURE() << show(m) << "\ndet " << show(d);
    }
}

TEST(MatrixProperties, NewtonSchulzInverse) {
    Hostile in(0x5eed0105);
    const PGL4 I = PGL4::identity();
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        // Delta is 0, 1e-10 or an arbitrary hostile value, possibly negative, infinite or NaN.
        const double deltas[] = {0.0, 1e-10, in.next()};
        const double delta = deltas[in.below(3)];
        PGL4 m = in.matrix();
        if (in.below(8) == 0) m = pglScale(-delta, -delta, -delta), m.data[15] = -delta;  // m + delta I = 0
        // Half the rounds cap the iterations at 0 to 4, the rest at 15.
        const auto max_iter = static_cast<std::uint32_t>(in.below(2) ? in.below(5) : 15);
        const PGL4 x = callTwice("inverse", [](PGL4 a, double dl, std::uint32_t n) { return a.inverse(dl, n); }, m,
                                delta, max_iter);
        const vesk_ref::InverseRun run = vesk_ref::inverse(m, delta, max_iter);
        // The result must match the reference iteration bit for bit, and the iteration counts must
        // agree too.
        EXPECT_SAME_BITS(run.x, x);
        EXPECT_EQ(run.iterations, detail::newtonSchulz(m, delta, max_iter).iterations);
        PGL4 m_reg = m;
        for (std::size_t k = 0; k < 4; ++k) m_reg.set(k, k, m_reg.get(k, k) + delta);
        bool zero = true;
        for (double e : m_reg.data) zero = zero && e == 0.0;
        // A NaN in self or delta reaches m_reg; a zero m_reg gives 0/0.
        if (anyNaN(m_reg) || zero) {
            EXPECT_TRUE(allNaN(x));
            // Such input is judged within the first iteration, so the count is 1, or 0 when no
            // iteration is allowed.
            EXPECT_EQ(run.iterations, max_iter == 0 ? 0u : 1u);
        } else if (run.iterations < max_iter) {
            // It stopped early, so the returned iterate met the threshold.
            const PGL4 residual = vesk_ref::mul(m_reg, x);
            for (std::size_t k = 0; k < 16; ++k) {
                const double diff = std::fabs(residual.data[k] - I.data[k]);
                // NaN differences are skipped; every other residual entry must be within 1e-12 of
                // the identity.
                if (!std::isnan(diff)) { EXPECT_LT(diff, 1e-12) << k; }
            }
        }
        if (HasFailure())
            ADD_FAILURE() << show(m) << "\ndelta " << show(delta) << ", max_iter " << max_iter << ", ran "
                          << run.iterations;
    }
}

TEST(MatrixProperties, Resonance) {
    Hostile in(0x5eed0106);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const PGL4 a = in.matrix();
        const PGL4 j = callTwice("computeResonance", computeResonance, a);
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                const double x = a.get(r, c), y = a.get(c, r);
                // A NaN in either mirrored entry, or two infinities of the same sign, yields NaN,
                // as the difference of equal infinities would.
                if (std::isnan(x) || std::isnan(y) || (std::isinf(x) && x == y)) {
                    EXPECT_TRUE(std::isnan(j.get(r, c))) << r << ", " << c;
                } else if (r == c) {
                    // Diagonal entries must be exactly +0, not -0.
                    EXPECT_TRUE(isPlusZero(j.get(r, c))) << r;
                } else if (std::isfinite(x) && std::isfinite(y)) {
                    // Exact negation; a zero's sign follows the signs of the
                    // entries (-0 - +0 is -0), so zeros compare as values.
                    EXPECT_EQ(-j.get(r, c), j.get(c, r)) << r << ", " << c;
                    if (j.get(r, c) != 0.0) { EXPECT_TRUE(sameBits(-j.get(r, c), j.get(c, r))) << r << ", " << c; }
                }
            }
        }
        if (HasFailure()) ADD_FAILURE() << show(a);
    }
}

TEST(MatrixProperties, DeformedProduct) {
    Hostile in(0x5eed0107);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const PGL4 x = in.matrix(), y = in.matrix();
        // Half the rounds use epsilon 0, the rest a hostile value.
        const double eps = in.below(2) ? 0.0 : in.next();
        const PGL4 p = callTwice("deformedTensorProduct", deformedTensorProduct, x, y, eps);
        // A NaN epsilon must turn every entry NaN, whatever the matrices hold.
        if (std::isnan(eps)) { EXPECT_TRUE(allNaN(p)); }
        bool finite = true;
        for (std::size_t k = 0; k < 16; ++k) {
            // Records whether every entry of both factors is finite, the condition for the
            // plain-product comparison below.
            finite = finite && std::isfinite(x.data[k]) && std::isfinite(y.data[k]);
            // A NaN entry always, an infinite one at epsilon 0 (0 * inf),
            // makes the added term NaN.
            const bool nan_term = std::isnan(x.data[k]) || std::isnan(y.data[k]) ||
                                  (eps == 0.0 && (std::isinf(x.data[k]) || std::isinf(y.data[k])));
            if (nan_term) { EXPECT_TRUE(std::isnan(p.data[k])) << k; }
        }
        // At epsilon 0 the added terms are signed zeros: the plain product.
        if (eps == 0.0 && finite) { EXPECT_TRUE(sameBits(x.mul(y), p)); }
        if (HasFailure()) ADD_FAILURE() << "x = " << show(x) << "\ny = " << show(y) << "\neps " << show(eps);
    }
}

TEST(MatrixProperties, Projector) {
    Hostile in(0x5eed0108);
    for (int i = 0; i < rounds && !HasFailure(); ++i) {
        const PGL4 jc = in.matrix();
        const double deltas[] = {1e-8, 0.0, in.next()};
        const double delta = deltas[in.below(3)];
        const PGL4 pi = callTwice("computeProjector", computeProjector, jc, delta);
        // Only NaN propagation is checked: a NaN anywhere in jc, or a NaN delta, must turn the
        // whole projector NaN.
        if (anyNaN(jc) || std::isnan(delta)) { EXPECT_TRUE(allNaN(pi)); }
        if (HasFailure()) ADD_FAILURE() << show(jc) << "\ndelta " << show(delta);
    }
}

}  // namespace
