// A seeded stream of the values that break numerical code, for property
// tests: signed zeros, infinities, NaN of either sign, the norm floor and its
// neighbours, subnormals, huge magnitudes, and ordinary random values.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_test {

using vesk_geodesic::GeodesicState;
using vesk_kernel::F32x4;
using vesk_kernel::HomVec4;
using vesk_kernel::PGL4;

[[nodiscard]] inline bool isPlusZero(double d) { return d == 0.0 && !std::signbit(d); }

[[nodiscard]] inline bool anyNaN(HomVec4 v) {
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w);
}
[[nodiscard]] inline bool allNaN(HomVec4 v) {
    return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z) && std::isnan(v.w);
}
[[nodiscard]] inline bool allFinite(HomVec4 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
[[nodiscard]] inline double maxAbs(HomVec4 v) {
    return std::fmax(std::fmax(std::fabs(v.x), std::fabs(v.y)), std::fmax(std::fabs(v.z), std::fabs(v.w)));
}

[[nodiscard]] inline std::string show(double d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}
[[nodiscard]] inline std::string show(HomVec4 v) {
    return "(" + show(v.x) + ", " + show(v.y) + ", " + show(v.z) + ", " + show(v.w) + ")";
}
[[nodiscard]] inline std::string show(const PGL4& m) {
    std::string s = "[";
    for (std::size_t i = 0; i < 16; ++i) s += (i ? ", " : "") + show(m.data[i]);
    return s + "]";
}

// Calls f twice on the same arguments and fails the test unless both results
// carry the same bits: nothing but the arguments may decide a result. Both
// calls run through one opaque function pointer, so they execute the same
// machine code: a compiler may order the operands of a product differently at
// two inlined call sites, and which NaN payload survives depends on that.
template <class F, class... A>
auto callTwice(const char* what, F f, const A&... args) {
    auto fn = +f;
    asm volatile("" : "+r"(fn));
    const auto first = fn(args...);
    const auto second = fn(args...);
    if (!sameBits(first, second)) ADD_FAILURE() << what << " gave two results for the same arguments";
    return first;
}

// Every stream in the tests draws in a fixed order, so that one seed gives
// the same inputs under every compiler: one draw a statement, or the
// elements of a braced list (evaluated left to right); never two arguments
// of one call or the two operands of an operator, whose order the compiler
// picks.
class Hostile {
public:
    explicit Hostile(std::uint64_t seed) : rng_(seed) {}

    // A double drawn one time in two from the special values, else a random
    // finite value: uniform in [-4, 4] or of random sign and magnitude.
    double next() {
        switch (below(4)) {
            case 0:
            case 1: return special();
            case 2: return uniform(-4.0, 4.0);
            default: return wide();
        }
    }

    double special() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        static const double values[] = {
            0.0, -0.0, inf, -inf,
            std::bit_cast<double>(0x7ff8000000000000ull),  // NaN
            std::bit_cast<double>(0xfff8000000000000ull),  // NaN, sign bit set
            std::bit_cast<double>(0x7ff0000000000123ull),  // signalling NaN with a payload
            1e-15, -1e-15, std::nextafter(1e-15, 0.0), std::nextafter(1e-15, 1.0),
            std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
            1e-310, std::numeric_limits<double>::min(),
            1e154, 1.34e154, -1.35e154, 1e200, -1e250, 1e300, std::numeric_limits<double>::max(),
            1.0, -1.0, 0.5, 1e-6, std::nextafter(1e-6, 0.0),
        };
        return values[below(std::size(values))];
    }

    // Random sign, decimal exponent anywhere in [lo, hi]: by default from
    // the subnormals to the largest double.
    double wide(double lo = -320.0, double hi = 308.0) {
        const double mantissa = uniform(1.0, 10.0);
        const double e = uniform(lo, hi);
        const double v = mantissa * std::pow(10.0, std::floor(e));
        return below(2) ? -v : v;
    }

    // The same for 32-bit floats, with the length floor of the four-lane
    // normalisation (squared length 1e-15f, a lane of about 3.16e-8) and the
    // lane size whose square overflows (about 1.8e19).
    float nextFloat() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        static const float values[] = {
            0.0f, -0.0f, inf, -inf,
            std::bit_cast<float>(0x7fc00000u), std::bit_cast<float>(0xffc00000u),
            3.1622776e-8f, std::nextafter(3.1622776e-8f, 0.0f), std::nextafter(3.1622776e-8f, 1.0f), 1e-15f,
            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
            1.8446743e19f, -1.9e19f, std::numeric_limits<float>::max(), 1.0f, -1.0f,
        };
        switch (below(4)) {
            case 0:
            case 1: return values[below(std::size(values))];
            case 2: return static_cast<float>(uniform(-4.0, 4.0));
            default: return static_cast<float>(wide(-45.0, 38.0));
        }
    }

    // Four lanes of nextFloat.
    F32x4 lanes() {
        const float x = nextFloat();
        const float y = nextFloat();
        const float z = nextFloat();
        const float w = nextFloat();
        return vesk_kernel::f32x4(x, y, z, w);
    }

    double uniform(double lo, double hi) {
        const double u = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
        return lo + (hi - lo) * u;
    }

    std::uint64_t below(std::uint64_t n) { return rng_() % n; }

    // A vector: every component hostile, one hostile component among ordinary
    // ones, a unit vector, or a unit vector at a hostile scale.
    HomVec4 vec() {
        switch (below(4)) {
            case 0: return HomVec4{next(), next(), next(), next()};
            case 1: {
                std::array<double, 4> c = {uniform(-2, 2), uniform(-2, 2), uniform(-2, 2), uniform(-2, 2)};
                const double value = special();
                c[below(4)] = value;
                return HomVec4::init(c[0], c[1], c[2], c[3]);
            }
            case 2: return unit();
            default: {
                const HomVec4 u = unit();
                const double s = next();
                return HomVec4::init(s * u.x, s * u.y, s * u.z, s * u.w);
            }
        }
    }

    // A random point of S^3 (norm within an ulp or two of 1).
    HomVec4 unit() {
        for (;;) {
            const HomVec4 v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            const double n = v.norm();
            if (n > 0.1 && n <= 1.0) return v.normalize();
        }
    }

    // A unit tangent at the unit vector p, from a random direction not too
    // close to p's line (the projection would cancel most of its digits).
    HomVec4 tangent(HomVec4 p) {
        for (;;) {
            const HomVec4 u = unit();
            const double k = u.dot(p);
            if (std::fabs(k) < 0.9)
                return HomVec4::init(u.x - k * p.x, u.y - k * p.y, u.z - k * p.z, u.w - k * p.w).normalize();
        }
    }

    // A time: hostile one time in two, else uniform in [-10, 10].
    double time() { return below(2) ? next() : uniform(-10.0, 10.0); }

    // A state of two hostile vectors, the position drawn first.
    GeodesicState state() {
        const HomVec4 q = vec();
        const HomVec4 v = vec();
        return GeodesicState::fromHomVec4(q, v);
    }

    // A matrix: every entry hostile, ordinary entries with a few hostile ones,
    // or an ordinary matrix.
    PGL4 matrix() {
        PGL4 m;
        const std::uint64_t mode = below(3);
        for (double& e : m.data) e = mode == 0 ? next() : uniform(-3, 3);
        if (mode == 1)
            for (std::uint64_t k = below(3) + 1; k > 0; --k) {
                const double value = special();
                m.data[below(16)] = value;
            }
        return m;
    }

private:
    std::mt19937_64 rng_;
};

}  // namespace vesk_test
