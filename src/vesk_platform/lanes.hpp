// Lane vectors of 64-bit floats for fixed-size loops. Each lane runs its own
// chain of IEEE operations in the order the scalar code would, so moving
// independent entries into lanes, and the width of the vector that holds
// them, changes no bit of any result.
#pragma once

#include <array>
#include <cstddef>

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

    // Lane k, 0 to 3; k is a constant at every call.
    [[nodiscard, gnu::always_inline]] double operator[](std::size_t k) const {
#if defined(__AVX__)
        return v[k];
#else
        return k < 2 ? lo[k] : hi[k - 2];
#endif
    }

    // The four lanes into entries i to i + 3 of a.
    template <std::size_t i, std::size_t N>
    [[gnu::always_inline]] void store(std::array<double, N>& a) const {
        static_assert(i + 3 < N);
        a[i] = (*this)[0];
        a[i + 1] = (*this)[1];
        a[i + 2] = (*this)[2];
        a[i + 3] = (*this)[3];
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

// Four columns become four rows: out k holds lane k of c0, c1, c2 and c3.
[[gnu::always_inline]] inline void transpose(Quad c0, Quad c1, Quad c2, Quad c3, Quad& r0, Quad& r1, Quad& r2,
                                             Quad& r3) {
#if defined(__AVX__)
    // Pairs of lanes 0-1 of c0 with c2, and of c1 with c3, then the
    // interleave of each pair; the same for lanes 2-3.
    const F64x4 a02 = __builtin_shufflevector(c0.v, c2.v, 0, 1, 4, 5);
    const F64x4 a13 = __builtin_shufflevector(c1.v, c3.v, 0, 1, 4, 5);
    const F64x4 b02 = __builtin_shufflevector(c0.v, c2.v, 2, 3, 6, 7);
    const F64x4 b13 = __builtin_shufflevector(c1.v, c3.v, 2, 3, 6, 7);
    r0.v = __builtin_shufflevector(a02, a13, 0, 4, 2, 6);
    r1.v = __builtin_shufflevector(a02, a13, 1, 5, 3, 7);
    r2.v = __builtin_shufflevector(b02, b13, 0, 4, 2, 6);
    r3.v = __builtin_shufflevector(b02, b13, 1, 5, 3, 7);
#else
    r0 = {__builtin_shufflevector(c0.lo, c1.lo, 0, 2), __builtin_shufflevector(c2.lo, c3.lo, 0, 2)};
    r1 = {__builtin_shufflevector(c0.lo, c1.lo, 1, 3), __builtin_shufflevector(c2.lo, c3.lo, 1, 3)};
    r2 = {__builtin_shufflevector(c0.hi, c1.hi, 0, 2), __builtin_shufflevector(c2.hi, c3.hi, 0, 2)};
    r3 = {__builtin_shufflevector(c0.hi, c1.hi, 1, 3), __builtin_shufflevector(c2.hi, c3.hi, 1, 3)};
#endif
}

}  // namespace vesk_platform::lanes
