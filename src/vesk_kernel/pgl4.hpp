// The 4x4 projective matrix PGL4: storage, element access, action on points,
// product, transpose and determinant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/safety.hpp"
#include "vesk_kernel/hom_vec4.hpp"

namespace vesk_kernel {

// A 4x4 matrix of RP^3 acting on column vectors. `data` holds it column by
// column: element (row, col) at col * 4 + row. Any sixteen values are valid.
struct PGL4 {
    std::array<double, 16> data{};

    // The sixteen values in storage order (column by column), unchanged.
    [[nodiscard, gnu::always_inline]] static constexpr PGL4 init(std::array<double, 16> d) { return {d}; }

    [[nodiscard]] static constexpr PGL4 identity() {
        return init({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    }

    // The matrix written row by row on paper: element (row, col) = m[row][col].
    // Only moves bits, so signed zeros and NaN payloads arrive unchanged.
    [[nodiscard]] static constexpr PGL4 fromRowMajor(const std::array<std::array<double, 4>, 4>& m) {
        PGL4 r;
        for (std::size_t col = 0; col < 4; ++col)
            for (std::size_t row = 0; row < 4; ++row)
                r.set(row, col, vesk_platform::at(vesk_platform::at(m, row), col));
        return r;
    }

    // Element (row, col); a row or column above 3 stops the program.
    [[nodiscard, gnu::always_inline]] constexpr double get(std::size_t row, std::size_t col) const {
        vesk_platform::checkIndex(row, 4);
        vesk_platform::checkIndex(col, 4);
        return data[col * 4 + row];
    }

    // Stores val at (row, col); a row or column above 3 stops the program.
    [[gnu::always_inline]] constexpr void set(std::size_t row, std::size_t col, double val) {
        vesk_platform::checkIndex(row, 4);
        vesk_platform::checkIndex(col, 4);
        data[col * 4 + row] = val;
    }

    // M v, not dehomogenised. Each component is
    // (((0.0 + M(r,0) x) + M(r,1) y) + M(r,2) z) + M(r,3) w: all sixteen
    // products are formed, and the +0.0 start means no component is -0.0.
    [[nodiscard]] constexpr HomVec4 apply(HomVec4 v) const {
        const std::array<double, 4> comp = {v.x, v.y, v.z, v.w};
        std::array<double, 4> result = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t col = 0; col < 4; ++col)
                vesk_platform::at(result, row) += get(row, col) * vesk_platform::at(comp, col);
        return HomVec4::init(result[0], result[1], result[2], result[3]);
    }

    // The product self * b (b acts first); each entry is summed from +0.0 over
    // k in index order.
    [[nodiscard]] constexpr PGL4 mul(PGL4 b) const {
        PGL4 r;
        for (std::size_t col = 0; col < 4; ++col)
            for (std::size_t row = 0; row < 4; ++row) {
                double sum = 0.0;
                for (std::size_t k = 0; k < 4; ++k) sum += get(row, k) * b.get(k, col);
                r.set(row, col, sum);
            }
        return r;
    }

    [[nodiscard]] constexpr PGL4 transpose() const {
        PGL4 r;
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t col = 0; col < 4; ++col) r.set(row, col, get(col, row));
        return r;
    }

    // Cofactor expansion along row 0: ((a0 M0 - a1 M1) + a2 M2) - a3 M3, with
    // no pivoting; infinities and NaN go through the arithmetic as they are.
    [[nodiscard]] constexpr double det() const {
        // m3 keeps the minor local to det: the unsigned determinant of the 3x3
        // matrix left after deleting row r and column c, filled in index order.
        struct m3 {
            static constexpr double minor(PGL4 m, std::size_t r, std::size_t c) {
                std::array<std::array<double, 3>, 3> s{};
                std::size_t si = 0;
                for (std::size_t i = 0; i < 4; ++i) {
                    if (i == r) continue;
                    std::size_t sj = 0;
                    for (std::size_t j = 0; j < 4; ++j) {
                        if (j == c) continue;
                        vesk_platform::at(vesk_platform::at(s, si), sj) = m.get(i, j);
                        ++sj;
                    }
                    ++si;
                }
                return (s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                        s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0])) +
                       s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
            }
        };
        const double t0 = get(0, 0) * m3::minor(*this, 0, 0);
        const double t1 = get(0, 1) * m3::minor(*this, 0, 1);
        const double t2 = get(0, 2) * m3::minor(*this, 0, 2);
        const double t3 = get(0, 3) * m3::minor(*this, 0, 3);
        return ((t0 - t1) + t2) - t3;
    }

    // The receiver scaled by |det|^(-1/4), so its determinant becomes +1 or -1
    // with its old sign. Unchanged, bit for bit, when |det| < 1e-15; a NaN
    // determinant gives sixteen NaN, an infinite one zeros (NaN where an entry
    // is infinite).
    [[nodiscard]] PGL4 normalizeDet() const;

    // Approximate inverse of self + delta I by Newton-Schulz iteration from
    // (self + delta I)^T / |self + delta I|_F^2, stopping after the iteration
    // whose largest |entry of (self + delta I) X - I| is below 1e-12, or after
    // max_iter iterations. Returns the last iterate, converged or not; a zero
    // regularised matrix gives sixteen NaN.
    [[nodiscard]] PGL4 inverse(double delta, std::uint32_t max_iter) const;
};

}  // namespace vesk_kernel
