// The 4x4 projective matrix PGL4: storage, element access, action on points,
// product, transpose and determinant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vesk_platform/safety.hpp"
#include "vesk_kernel/hom_vec4.hpp"
#include "vesk_kernel/pgl4_lanes.hpp"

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
    [[nodiscard, gnu::always_inline]] constexpr HomVec4 apply(HomVec4 v) const {
        if consteval {
            return HomVec4::init(detail::rowTimes(data, 0, v.x, v.y, v.z, v.w),
                                 detail::rowTimes(data, 1, v.x, v.y, v.z, v.w),
                                 detail::rowTimes(data, 2, v.x, v.y, v.z, v.w),
                                 detail::rowTimes(data, 3, v.x, v.y, v.z, v.w));
        } else {
            return detail::applied(data, v);
        }
    }

    // The product self * b (b acts first); each entry is summed from +0.0 over
    // k in index order. Column c of the result is self applied to column c of
    // b, all four rows in lanes.
    [[nodiscard, gnu::always_inline]] constexpr PGL4 mul(PGL4 b) const {
        if consteval {
            PGL4 r;
            for (std::size_t c = 0; c < 4; ++c)
                for (std::size_t row = 0; row < 4; ++row)
                    r.data[c * 4 + row] = detail::rowTimes(data, row, b.data[c * 4], b.data[c * 4 + 1],
                                                           b.data[c * 4 + 2], b.data[c * 4 + 3]);
            return r;
        } else {
            // Built from the entries in place (not through init, whose
            // by-value array GCC copies through scalars or wider registers).
            return PGL4{detail::product(data, b.data)};
        }
    }

    // Element (row, col) of the result is element (col, row) of the receiver;
    // only moves bits. Column c of the result is row c of the receiver.
    [[nodiscard, gnu::always_inline]] constexpr PGL4 transpose() const {
        if consteval {
            PGL4 r;
            for (std::size_t row = 0; row < 4; ++row)
                for (std::size_t col = 0; col < 4; ++col) r.data[col * 4 + row] = data[row * 4 + col];
            return r;
        } else {
            return PGL4{detail::transposed(data)};  // in place, as in mul
        }
    }

    // Cofactor expansion along row 0: ((a0 M0 - a1 M1) + a2 M2) - a3 M3, with
    // no pivoting; infinities and NaN go through the arithmetic as they are.
    // Minor k is the unsigned determinant of the 3x3 matrix s left after
    // deleting row 0 and column k, rows and columns kept in index order:
    // (s00 (s11 s22 - s12 s21) - s01 (s10 s22 - s12 s20)) + s02 (s10 s21 - s11 s20).
    [[nodiscard, gnu::always_inline]] constexpr double det() const {
        struct m3 {
            // Rows and columns other than r and c fill s in increasing order.
            static constexpr double minor(const PGL4& m, std::size_t r, std::size_t c) {
                double s[3][3] = {};
                std::size_t si = 0;
                for (std::size_t i = 0; i < 4; ++i) {
                    if (i == r) continue;
                    std::size_t sj = 0;
                    for (std::size_t j = 0; j < 4; ++j) {
                        if (j == c) continue;
                        s[si][sj] = m.data[j * 4 + i];
                        ++sj;
                    }
                    ++si;
                }
                return (s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                        s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0])) +
                       s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
            }
        };
        if consteval {
            return ((data[0] * m3::minor(*this, 0, 0) - data[4] * m3::minor(*this, 0, 1)) +
                    data[8] * m3::minor(*this, 0, 2)) -
                   data[12] * m3::minor(*this, 0, 3);
        } else {
            return detail::detLanes(data);
        }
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
