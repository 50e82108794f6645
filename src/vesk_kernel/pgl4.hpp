// The 4x4 projective matrix PGL4: storage, element access, action on points,
// product, transpose and determinant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vesk_platform/safety.hpp"
#include "vesk_kernel/hom_vec4.hpp"
#include "vesk_platform/lanes.hpp"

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
        using vesk_platform::lanes::splat;
        const vesk_platform::lanes::F64x2 top = rowsTimes<0>(splat(v.x), splat(v.y), splat(v.z), splat(v.w));
        const vesk_platform::lanes::F64x2 bottom = rowsTimes<2>(splat(v.x), splat(v.y), splat(v.z), splat(v.w));
        return HomVec4::init(top[0], top[1], bottom[0], bottom[1]);
    }

    // The product self * b (b acts first); each entry is summed from +0.0 over
    // k in index order. Column c of the result is self applied to column c of
    // b, two rows per lane pair.
    [[nodiscard, gnu::always_inline]] constexpr PGL4 mul(PGL4 b) const {
        return fromLanes(productColumn<0>(b), productColumn<1>(b), productColumn<2>(b), productColumn<3>(b));
    }

    // Element (row, col) of the result is element (col, row) of the receiver;
    // only moves bits. Column c of the result is row c of the receiver.
    [[nodiscard, gnu::always_inline]] constexpr PGL4 transpose() const {
        using vesk_platform::lanes::load;
        const vesk_platform::lanes::F64x2 t0 = load<0>(data), t4 = load<4>(data), t8 = load<8>(data), t12 = load<12>(data);
        const vesk_platform::lanes::F64x2 b2 = load<2>(data), b6 = load<6>(data), b10 = load<10>(data), b14 = load<14>(data);
        return fromLanes({__builtin_shufflevector(t0, t4, 0, 2), __builtin_shufflevector(t8, t12, 0, 2)},
                         {__builtin_shufflevector(t0, t4, 1, 3), __builtin_shufflevector(t8, t12, 1, 3)},
                         {__builtin_shufflevector(b2, b6, 0, 2), __builtin_shufflevector(b10, b14, 0, 2)},
                         {__builtin_shufflevector(b2, b6, 1, 3), __builtin_shufflevector(b10, b14, 1, 3)});
    }

    // Cofactor expansion along row 0: ((a0 M0 - a1 M1) + a2 M2) - a3 M3, with
    // no pivoting; infinities and NaN go through the arithmetic as they are.
    [[nodiscard, gnu::always_inline]] constexpr double det() const {
        using V = vesk_platform::lanes::F64x2;
        // Minor k is the unsigned determinant of the 3x3 matrix s left after
        // deleting row 0 and column k, rows and columns kept in index order:
        // (s00 (s11 s22 - s12 s21) - s01 (s10 s22 - s12 s20)) + s02 (s10 s21 - s11 s20).
        // Its three brackets are 2x2 determinants of rows 2 and 3,
        // D(a, b) = m(2,a) m(3,b) - m(2,b) m(3,a) over its columns a < b; the
        // four minors share six of them, each computed once with the same
        // operations. Minor k runs in lane k of (lo, hi).
        struct m3 {
            static constexpr V minor(V s00, V s01, V s02, V d12, V d02, V d01) {
                return (s00 * d12 - s01 * d02) + s02 * d01;
            }
        };
        const auto e = [this](std::size_t row, std::size_t col) { return data[col * 4 + row]; };
        // (D23, D13), (D03, D02), (D12, D01).
        const V d_a = V{e(2, 2), e(2, 1)} * V{e(3, 3), e(3, 3)} - V{e(2, 3), e(2, 3)} * V{e(3, 2), e(3, 1)};
        const V d_b = V{e(2, 0), e(2, 0)} * V{e(3, 3), e(3, 2)} - V{e(2, 3), e(2, 2)} * V{e(3, 0), e(3, 0)};
        const V d_c = V{e(2, 1), e(2, 0)} * V{e(3, 2), e(3, 1)} - V{e(2, 2), e(2, 1)} * V{e(3, 1), e(3, 0)};
        // Minor 0 keeps columns (1, 2, 3), minor 1 (0, 2, 3), minor 2 (0, 1, 3)
        // and minor 3 (0, 1, 2).
        const V lo = m3::minor(V{e(1, 1), e(1, 0)}, V{e(1, 2), e(1, 2)}, V{e(1, 3), e(1, 3)},  //
                               __builtin_shufflevector(d_a, d_a, 0, 0),                         // D23, D23
                               __builtin_shufflevector(d_a, d_b, 1, 2),                         // D13, D03
                               __builtin_shufflevector(d_c, d_b, 0, 3));                        // D12, D02
        const V hi = m3::minor(V{e(1, 0), e(1, 0)}, V{e(1, 1), e(1, 1)}, V{e(1, 3), e(1, 2)},  //
                               __builtin_shufflevector(d_a, d_c, 1, 2),                         // D13, D12
                               d_b,                                                             // D03, D02
                               __builtin_shufflevector(d_c, d_c, 1, 1));                        // D01, D01
        const V t_lo = V{e(0, 0), e(0, 1)} * lo;
        const V t_hi = V{e(0, 2), e(0, 3)} * hi;
        return ((t_lo[0] - t_lo[1]) + t_hi[0]) - t_hi[1];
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

    // One column as two lane pairs: rows 0-1 and rows 2-3.
    struct ColumnLanes {
        vesk_platform::lanes::F64x2 top, bottom;
    };

    // Rows h and h + 1 of M (x, y, z, w), x to w spread over both lanes:
    // (((0.0 + M(r,0) x) + M(r,1) y) + M(r,2) z) + M(r,3) w in each lane.
    template <std::size_t h>
    [[nodiscard, gnu::always_inline]] constexpr vesk_platform::lanes::F64x2 rowsTimes(vesk_platform::lanes::F64x2 x, vesk_platform::lanes::F64x2 y,
                                                                       vesk_platform::lanes::F64x2 z, vesk_platform::lanes::F64x2 w) const {
        using vesk_platform::lanes::load;
        return (((vesk_platform::lanes::splat(0.0) + load<h>(data) * x) + load<h + 4>(data) * y) + load<h + 8>(data) * z) +
               load<h + 12>(data) * w;
    }

    // Column c of self * b: rows 0-1 and rows 2-3.
    template <std::size_t c>
    [[nodiscard, gnu::always_inline]] constexpr ColumnLanes productColumn(const PGL4& b) const {
        // b(0..3, c) spread over both lanes, from two pair loads.
        const vesk_platform::lanes::F64x2 b01 = vesk_platform::lanes::load<4 * c>(b.data), b23 = vesk_platform::lanes::load<4 * c + 2>(b.data);
        const vesk_platform::lanes::F64x2 x = __builtin_shufflevector(b01, b01, 0, 0), y = __builtin_shufflevector(b01, b01, 1, 1),
                           z = __builtin_shufflevector(b23, b23, 0, 0), w = __builtin_shufflevector(b23, b23, 1, 1);
        return {rowsTimes<0>(x, y, z, w), rowsTimes<2>(x, y, z, w)};
    }

    // The matrix of four columns given as lane pairs, built in one piece:
    // no entry is written twice (a default-built result would be zero-filled
    // first).
    [[nodiscard, gnu::always_inline]] static constexpr PGL4 fromLanes(ColumnLanes c0, ColumnLanes c1, ColumnLanes c2,
                                                                      ColumnLanes c3) {
        return init({c0.top[0], c0.top[1], c0.bottom[0], c0.bottom[1], c1.top[0], c1.top[1], c1.bottom[0],
                     c1.bottom[1], c2.top[0], c2.top[1], c2.bottom[0], c2.bottom[1], c3.top[0], c3.top[1],
                     c3.bottom[0], c3.bottom[1]});
    }
};

}  // namespace vesk_kernel
