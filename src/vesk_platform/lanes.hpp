// Lane vectors of 64-bit floats for fixed-size loops. Each lane runs its own
// chain of IEEE operations in the order the scalar code would, so moving
// independent entries into lanes, and the width of the vector that holds
// them, changes no bit of any result.
#pragma once

#include <array>
#include <cstddef>

#include "vesk_platform/exact.hpp"

namespace vesk_platform::lanes {

using F64x2 = double __attribute__((vector_size(16)));

using U64x2 = unsigned long long __attribute__((vector_size(16)));

// The same lanes at the alignment of one double, for loads and stores at any
// entry of an array of doubles. A typedef, not an alias declaration: Clang
// drops a lowered alignment from the latter and emits aligned moves.
typedef double F64x2Unaligned __attribute__((vector_size(16), aligned(8), may_alias));
static_assert(alignof(F64x2Unaligned) == alignof(double));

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
typedef double F64x4Unaligned __attribute__((vector_size(32), aligned(8), may_alias));
static_assert(alignof(F64x4Unaligned) == alignof(double));
#endif

// Four doubles (a column, a vector, half a state) in the machine's width.
// Every operation acts lane by lane, as four separate IEEE operations.
struct Quad;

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
#if defined(__AVX__)
        return {*reinterpret_cast<const F64x4Unaligned*>(a.data() + i)};
#else
        return {*reinterpret_cast<const F64x2Unaligned*>(a.data() + i),
                *reinterpret_cast<const F64x2Unaligned*>(a.data() + i + 2)};
#endif
    }

    // Entries i, i + 1 in lanes 0, 1 and j, j + 1 in lanes 2, 3: two pair
    // loads. With AVX the second pair is inserted straight from memory; GCC
    // turns the same join written as a generic shuffle into a separate load
    // and a shuffle, so the insertion is spelt with the builtin behind
    // _mm256_insertf128_pd, which both compilers provide without the
    // intrinsics header.
    template <std::size_t i, std::size_t j, std::size_t N>
    [[nodiscard, gnu::always_inline]] static Quad loadPairs(const std::array<double, N>& a) {
        static_assert(i + 1 < N && j + 1 < N);
        const F64x2 lo = *reinterpret_cast<const F64x2Unaligned*>(a.data() + i);
        const F64x2 hi = *reinterpret_cast<const F64x2Unaligned*>(a.data() + j);
#if defined(__AVX__)
        return {__builtin_ia32_vinsertf128_pd256(__builtin_shufflevector(lo, lo, 0, 1, -1, -1), hi, 1)};
#else
        return {lo, hi};
#endif
    }

    // The four lanes into entries i to i + 3 of a, as stores of the lane
    // width, so that a result goes straight to its destination; i is a
    // constant at every call.
    template <std::size_t i, std::size_t N>
    [[gnu::always_inline]] static void store(std::array<double, N>& a, Quad q) {
        static_assert(i + 3 < N);
#if defined(__AVX__)
        *reinterpret_cast<F64x4Unaligned*>(a.data() + i) = q.v;
#else
        *reinterpret_cast<F64x2Unaligned*>(a.data() + i) = q.lo;
        *reinterpret_cast<F64x2Unaligned*>(a.data() + i + 2) = q.hi;
#endif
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

    // (a0, b0, a2, b2) and (a1, b1, a3, b3): the even and the odd lanes of
    // each half of a and b, interleaved. Only moves bits.
    [[nodiscard, gnu::always_inline]] friend Quad interleaveEven(Quad a, Quad b) {
#if defined(__AVX__)
        return {__builtin_shufflevector(a.v, b.v, 0, 4, 2, 6)};
#else
        return {__builtin_shufflevector(a.lo, b.lo, 0, 2), __builtin_shufflevector(a.hi, b.hi, 0, 2)};
#endif
    }
    [[nodiscard, gnu::always_inline]] friend Quad interleaveOdd(Quad a, Quad b) {
#if defined(__AVX__)
        return {__builtin_shufflevector(a.v, b.v, 1, 5, 3, 7)};
#else
        return {__builtin_shufflevector(a.lo, b.lo, 1, 3), __builtin_shufflevector(a.hi, b.hi, 1, 3)};
#endif
    }

#if defined(__AVX__)
    // a with lane k, 0 to 3, taken from b: a blend, which only moves bits.
    // Only AVX builds use it (the inverse's regularisation).
    template <std::size_t k>
    [[nodiscard, gnu::always_inline]] friend Quad withLane(Quad a, Quad b) {
        static_assert(k < 4);
        return {__builtin_shufflevector(a.v, b.v, k == 0 ? 4 : 0, k == 1 ? 5 : 1, k == 2 ? 6 : 2, k == 3 ? 7 : 3)};
    }
#endif

    // In each lane, b when b > a, else a: a NaN b leaves a.
    [[nodiscard, gnu::always_inline]] friend Quad maxKeep(Quad a, Quad b) {
#if defined(__AVX__)
        return {b.v > a.v ? b.v : a.v};
#else
        return {b.lo > a.lo ? b.lo : a.lo, b.hi > a.hi ? b.hi : a.hi};
#endif
    }
};

}  // namespace vesk_platform::lanes
