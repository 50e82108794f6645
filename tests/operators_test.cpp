// Resonance, regularised projector and deformed product.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;

// Quarter turns x -> y and z -> w.
constexpr PGL4 quarterTurns() { return PGL4::init({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0}); }

TEST(Resonance, IsExactlyAntisymmetric) {
    const PGL4 J = computeResonance(PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) {
            const double expected = 3.0 * (static_cast<double>(col) - static_cast<double>(row));
            EXPECT_SAME_BITS(expected == 0 ? 0.0 : expected, J.get(row, col));
        }
    // Symmetric input: every entry +0.0. Antisymmetric input a: 2a.
    EXPECT_SAME_BITS(PGL4{}, computeResonance(PGL4::identity()));
    EXPECT_SAME_BITS(PGL4{}, computeResonance(pglScale(2, 3, 4)));
    EXPECT_SAME_BITS(PGL4::init({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0}), computeResonance(quarterTurns()));
}

TEST(Projector, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PGL4 only00 = PGL4::init({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct {
        PGL4 jc;
        double delta;
        std::array<double, 4> diagonal;
        double tolerance;  // absolute, or relative when `relative`
        bool relative = false;
    } cases[] = {
        {quarterTurns(), 1e-8, {2e-8, 2e-8, 2e-8, 2e-8}, 1e-15},  // full rank: near zero
        {quarterTurns(), 0.0, {1.1e-16, 1.1e-16, 1.1e-16, 1.1e-16}, 1e-17},
        {PGL4{}, 1e-8, {1, 1, 1, 1}, 0.0},  // the whole space is the null space
        // Unconverged entries of the inverse meet only zero rows and columns.
        {only00, 1e-8, {2e-8, 1, 1, 1}, 1e-15},
        // Eight iterations are not enough here; the eighth iterate is used.
        {pglScale(2, 3, 4), 1e-8, {7.2e-6, 2.2e-9, 1.25e-9, 0.48}, 0.02, true},
    };
    for (const auto& c : cases) {
        const PGL4 pi = computeProjector(c.jc, c.delta);
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t col = 0; col < 4; ++col) {
                const double v = pi.get(row, col);
                const double expected = row == col ? c.diagonal[row] : 0.0;
                const double tolerance = row != col ? 0.0 : c.relative ? expected * c.tolerance : c.tolerance;
                EXPECT_NEAR(expected, v, tolerance) << row << ", " << col;
            }
    }
    for (const double e : computeProjector(PGL4{}, 0.0).data) EXPECT_TRUE(std::isnan(e));
    for (const double e : computeProjector(quarterTurns(), nan).data) EXPECT_TRUE(std::isnan(e));
}

TEST(DeformedProduct, Cases) {
    const PGL4 A = pglScale(2, 1, 1);
    const PGL4 B = pglTranslate(3, 0, 0);
    EXPECT_SAME_BITS(A.mul(B), deformedTensorProduct(A, B, 0.0));
    EXPECT_SAME_BITS(PGL4::fromRowMajor({{{2, 0, 0, 6}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}), A.mul(B));
    EXPECT_SAME_BITS(PGL4::fromRowMajor({{{4, 0, 0, 6}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}}}),
                   deformedTensorProduct(A, B, 1.0));
    EXPECT_SAME_BITS(PGL4::init({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}),
                   deformedTensorProduct(PGL4::identity(), PGL4::identity(), 1.0));
    // 0 * inf in the entry-by-entry term, even at epsilon 0.
    const PGL4 inf_entry = pglTranslate(std::numeric_limits<double>::infinity(), 0, 0);
    EXPECT_EQ(PGL4::identity().mul(inf_entry).data[12], std::numeric_limits<double>::infinity());
    const PGL4 d = deformedTensorProduct(PGL4::identity(), inf_entry, 0.0);
    EXPECT_TRUE(std::isnan(d.data[12]));
    EXPECT_EQ(d.data[0], 1.0);
}

}  // namespace
