// Lane vectors of 64-bit floats for fixed-size loops. Each lane runs its own
// chain of IEEE operations in the order the scalar code would, so moving
// independent entries into lanes, and the width of the vector that holds
// them, changes no bit of any result.
#pragma once

#include <array>
#include <bit>
#include <cstddef>

#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "vesk_platform/exact.hpp"

namespace vesk_platform::lanes {

using F64x2 = double __attribute__((vector_size(16)));

using U64x2 = unsigned long long __attribute__((vector_size(16)));

// |v| in each lane, as std::fabs: the sign bit cleared, NaN kept NaN.
[[nodiscard, gnu::always_inline]] inline F64x2 abs(F64x2 v) {
    constexpr unsigned long long magnitude = 0x7FFF'FFFF'FFFF'FFFFull;
    return reinterpret_cast<F64x2>(reinterpret_cast<U64x2>(v) & U64x2{magnitude, magnitude});
}

#if defined(__AVX__)
// Four lanes in one register where the build targets AVX; otherwise two
// halves, since the x86-64 baseline has 128-bit registers.
using F64x4 = double __attribute__((vector_size(32)));
using U64x4 = unsigned long long __attribute__((vector_size(32)));
#endif

// Four doubles (a column, a vector, half a state) in the machine's width.
// Every operation acts lane by lane, as four separate IEEE operations.
struct Quad;

// n quads side by side, as the 4 n doubles of T.
template <class T, std::size_t n>
[[nodiscard, gnu::always_inline]] inline T joined(const std::array<Quad, n>& quads) {
    return std::bit_cast<T>(quads);
}

struct Quad {
#if defined(__AVX__)
    F64x4 v;
#else
    F64x2 lo, hi;
#endif

    [[nodiscard, gnu::always_inline]] static Quad of(double a, double b, double c, double d) {
#if defined(__AVX__)
        return {F64x4{a, b, c, d}};
#else
        return {F64x2{a, b}, F64x2{c, d}};
#endif
    }

    [[nodiscard, gnu::always_inline]] static Quad splat(double s) { return of(s, s, s, s); }

    // Entries i to i + 3 of a; i is a constant at every call.
    template <std::size_t i, std::size_t N>
    [[nodiscard, gnu::always_inline]] static Quad load(const std::array<double, N>& a) {
        static_assert(i + 3 < N);
        return of(a[i], a[i + 1], a[i + 2], a[i + 3]);
    }

    // Entries i to i + 3 of a, each spread over all four lanes.
    template <std::size_t i, std::size_t N>
    [[gnu::always_inline]] static void splatEach(const std::array<double, N>& a, Quad& x, Quad& y, Quad& z, Quad& w) {
        static_assert(i + 3 < N);
#if defined(__AVX__)
        x = splat(a[i]);
        y = splat(a[i + 1]);
        z = splat(a[i + 2]);
        w = splat(a[i + 3]);
#else
        // Two pair loads and a shuffle per entry: SSE2 has no broadcast load.
        const F64x2 p01 = F64x2{a[i], a[i + 1]}, p23 = F64x2{a[i + 2], a[i + 3]};
        const F64x2 bx = __builtin_shufflevector(p01, p01, 0, 0), by = __builtin_shufflevector(p01, p01, 1, 1);
        const F64x2 bz = __builtin_shufflevector(p23, p23, 0, 0), bw = __builtin_shufflevector(p23, p23, 1, 1);
        x = {bx, bx};
        y = {by, by};
        z = {bz, bz};
        w = {bw, bw};
#endif
    }

    // Lane k, 0 to 3; k is a constant at every call.
    [[nodiscard, gnu::always_inline]] double operator[](std::size_t k) const {
#if defined(__AVX__)
        return v[k];
#else
        return k < 2 ? lo[k] : hi[k - 2];
#endif
    }

#if defined(__AVX__)
#define VESK_LANES_QUAD_OP(op)                                                                   \
    [[nodiscard, gnu::always_inline]] friend Quad operator op(Quad a, Quad b) { return {a.v op b.v}; }
#else
#define VESK_LANES_QUAD_OP(op)                                                                   \
    [[nodiscard, gnu::always_inline]] friend Quad operator op(Quad a, Quad b) {                 \
        return {a.lo op b.lo, a.hi op b.hi};                                                     \
    }
#endif
    VESK_LANES_QUAD_OP(+)
    VESK_LANES_QUAD_OP(-)
    VESK_LANES_QUAD_OP(*)
    VESK_LANES_QUAD_OP(/)
#undef VESK_LANES_QUAD_OP

    // |lane| in each lane, as std::fabs.
    [[nodiscard, gnu::always_inline]] friend Quad abs(Quad a) {
#if defined(__AVX__)
        constexpr unsigned long long magnitude = 0x7FFF'FFFF'FFFF'FFFFull;
        return {reinterpret_cast<F64x4>(reinterpret_cast<U64x4>(a.v) &
                                        U64x4{magnitude, magnitude, magnitude, magnitude})};
#else
        return {lanes::abs(a.lo), lanes::abs(a.hi)};
#endif
    }

    // In each lane, b when b > a, else a: a NaN b leaves a.
    [[nodiscard, gnu::always_inline]] friend Quad maxKeep(Quad a, Quad b) {
#if defined(__AVX__)
        return {b.v > a.v ? b.v : a.v};
#else
        return {b.lo > a.lo ? b.lo : a.lo, b.hi > a.hi ? b.hi : a.hi};
#endif
    }
};

// The four rows of the 4x4 block m stores column by column (entry (r, c) at
// c * 4 + r): lane c of row r is entry (r, c). Only moves bits.
[[gnu::always_inline]] inline void rowsOf(const std::array<double, 16>& m, Quad& r0, Quad& r1, Quad& r2, Quad& r3) {
#if defined(__AVX__)
    // Rows 0-1 of columns 0 and 2, and of columns 1 and 3, side by side, then
    // interleaved; the same for rows 2-3. Written with the AVX intrinsics:
    // GCC breaks the same shuffles of generic vectors into single loads.
    const double* p = m.data();
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 8), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 4)), _mm_loadu_pd(p + 12), 1);
    const __m256d c = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2)), _mm_loadu_pd(p + 10), 1);
    const __m256d d = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 6)), _mm_loadu_pd(p + 14), 1);
    r0.v = _mm256_unpacklo_pd(a, b);
    r1.v = _mm256_unpackhi_pd(a, b);
    r2.v = _mm256_unpacklo_pd(c, d);
    r3.v = _mm256_unpackhi_pd(c, d);
#else
    const auto pair = [&m](std::size_t i) { return F64x2{m[i], m[i + 1]}; };
    const F64x2 t0 = pair(0), t4 = pair(4), t8 = pair(8), t12 = pair(12);
    const F64x2 b2 = pair(2), b6 = pair(6), b10 = pair(10), b14 = pair(14);
    r0 = {__builtin_shufflevector(t0, t4, 0, 2), __builtin_shufflevector(t8, t12, 0, 2)};
    r1 = {__builtin_shufflevector(t0, t4, 1, 3), __builtin_shufflevector(t8, t12, 1, 3)};
    r2 = {__builtin_shufflevector(b2, b6, 0, 2), __builtin_shufflevector(b10, b14, 0, 2)};
    r3 = {__builtin_shufflevector(b2, b6, 1, 3), __builtin_shufflevector(b10, b14, 1, 3)};
#endif
}

}  // namespace vesk_platform::lanes
