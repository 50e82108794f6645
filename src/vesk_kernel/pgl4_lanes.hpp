// PGL4's operations in lanes: the run-time bodies of apply, mul, transpose
// and det, with the same operations in the same order as the scalar forms
// in pgl4.hpp, and the results stored whole where they are returned.
#pragma once

#include <array>
#include <cstddef>

#include "vesk_kernel/hom_vec4.hpp"
#include "vesk_platform/lanes.hpp"

namespace vesk_kernel {

namespace detail {

// Sixteen entries column by column: element (row, col) at col * 4 + row.
using Entries = std::array<double, 16>;

// Row r of m times (x, y, z, w), summed from +0.0 in column order.
[[nodiscard]] constexpr double rowTimes(const Entries& m, std::size_t r, double x, double y, double z, double w) {
    return (((0.0 + m[r] * x) + m[4 + r] * y) + m[8 + r] * z) + m[12 + r] * w;
}

// The four columns of a matrix in lanes.
struct ColumnQuads {
    vesk_platform::lanes::Quad c0, c1, c2, c3;

    [[nodiscard, gnu::always_inline]] static ColumnQuads of(const Entries& m) {
        using Q = vesk_platform::lanes::Quad;
        return {Q::load<0>(m), Q::load<4>(m), Q::load<8>(m), Q::load<12>(m)};
    }

    // Each row times (x, y, z, w), row r in lane r, with the operations of
    // rowTimes.
    [[nodiscard, gnu::always_inline]] vesk_platform::lanes::Quad times(vesk_platform::lanes::Quad x,
                                                                      vesk_platform::lanes::Quad y,
                                                                      vesk_platform::lanes::Quad z,
                                                                      vesk_platform::lanes::Quad w) const {
        return (((vesk_platform::lanes::Quad::splat(0.0) + c0 * x) + c1 * y) + c2 * z) + c3 * w;
    }
};

// Four columns given in lanes, each stored whole into r.
[[gnu::always_inline]] inline void storeColumns(Entries& r, vesk_platform::lanes::Quad c0, vesk_platform::lanes::Quad c1,
                                                vesk_platform::lanes::Quad c2, vesk_platform::lanes::Quad c3) {
    using Q = vesk_platform::lanes::Quad;
    Q::store<0>(r, c0);
    Q::store<4>(r, c1);
    Q::store<8>(r, c2);
    Q::store<12>(r, c3);
}

// The forms below build their entries in a local array that is returned by
// name and left unfilled until stored: PGL4{...} of the result is then built
// where the caller's matrix lives, with no zero fill, no copy and no trip
// through the stack.

// a b: column c is a applied to column c of b, its row r in lane r. Each
// column is stored as soon as it is computed; GCC then broadcasts b's
// entries straight from memory.
[[nodiscard, gnu::always_inline]] inline Entries product(const Entries& a, const Entries& b) {
    using Q = vesk_platform::lanes::Quad;
    const ColumnQuads ac = ColumnQuads::of(a);
    Entries r;
    Q x, y, z, w;
    Q::splatEach<0>(b, x, y, z, w);
    Q::store<0>(r, ac.times(x, y, z, w));
    Q::splatEach<4>(b, x, y, z, w);
    Q::store<4>(r, ac.times(x, y, z, w));
    Q::splatEach<8>(b, x, y, z, w);
    Q::store<8>(r, ac.times(x, y, z, w));
    Q::splatEach<12>(b, x, y, z, w);
    Q::store<12>(r, ac.times(x, y, z, w));
    return r;
}

// M v, row r in lane r, with the operations of rowTimes.
[[nodiscard, gnu::always_inline]] inline HomVec4 applied(const Entries& m, HomVec4 v) {
    using Q = vesk_platform::lanes::Quad;
    const Q r = ColumnQuads::of(m).times(Q::splat(v.x), Q::splat(v.y), Q::splat(v.z), Q::splat(v.w));
    return HomVec4::init(r[0], r[1], r[2], r[3]);
}

// m transposed: column c of the result is row c of m. Rows 0-1 of columns 0
// and 2, and of columns 1 and 3, joined, then interleaved; the same for rows
// 2-3. Only moves bits.
[[nodiscard, gnu::always_inline]] inline Entries transposed(const Entries& m) {
    using Q = vesk_platform::lanes::Quad;
    const Q a = Q::loadPairs<0, 8>(m), b = Q::loadPairs<4, 12>(m);
    const Q c = Q::loadPairs<2, 10>(m), d = Q::loadPairs<6, 14>(m);
    Entries r;
    storeColumns(r, interleaveEven(a, b), interleaveOdd(a, b), interleaveEven(c, d), interleaveOdd(c, d));
    return r;
}

// PGL4::det with the minors in lanes. Its three brackets are 2x2 determinants
// of rows 2 and 3, D(a, b) = m(2,a) m(3,b) - m(2,b) m(3,a) over its columns
// a < b; the four minors share six of them, each computed once with the same
// operations. Minor k runs in lane k of (lo, hi).
[[nodiscard, gnu::always_inline]] inline double detLanes(const Entries& m) {
    using V = vesk_platform::lanes::F64x2;
    const auto e = [&m](std::size_t row, std::size_t col) { return m[col * 4 + row]; };
    const auto minor = [](V s00, V s01, V s02, V d12, V d02, V d01) { return (s00 * d12 - s01 * d02) + s02 * d01; };
    // (D23, D13), (D03, D02), (D12, D01).
    const V d_a = V{e(2, 2), e(2, 1)} * V{e(3, 3), e(3, 3)} - V{e(2, 3), e(2, 3)} * V{e(3, 2), e(3, 1)};
    const V d_b = V{e(2, 0), e(2, 0)} * V{e(3, 3), e(3, 2)} - V{e(2, 3), e(2, 2)} * V{e(3, 0), e(3, 0)};
    const V d_c = V{e(2, 1), e(2, 0)} * V{e(3, 2), e(3, 1)} - V{e(2, 2), e(2, 1)} * V{e(3, 1), e(3, 0)};
    // Minor 0 keeps columns (1, 2, 3), minor 1 (0, 2, 3), minor 2 (0, 1, 3)
    // and minor 3 (0, 1, 2).
    const V lo = minor(V{e(1, 1), e(1, 0)}, V{e(1, 2), e(1, 2)}, V{e(1, 3), e(1, 3)},  //
                       __builtin_shufflevector(d_a, d_a, 0, 0),                         // D23, D23
                       __builtin_shufflevector(d_a, d_b, 1, 2),                         // D13, D03
                       __builtin_shufflevector(d_c, d_b, 0, 3));                        // D12, D02
    const V hi = minor(V{e(1, 0), e(1, 0)}, V{e(1, 1), e(1, 1)}, V{e(1, 3), e(1, 2)},  //
                       __builtin_shufflevector(d_a, d_c, 1, 2),                         // D13, D12
                       d_b,                                                             // D03, D02
                       __builtin_shufflevector(d_c, d_c, 1, 1));                        // D01, D01
    const V t_lo = V{e(0, 0), e(0, 1)} * lo;
    const V t_hi = V{e(0, 2), e(0, 3)} * hi;
    return ((t_lo[0] - t_lo[1]) + t_hi[0]) - t_hi[1];
}

}  // namespace detail

}  // namespace vesk_kernel
