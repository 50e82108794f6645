// The seeded streams beside Hostile (hostile.hpp), in the same fixed order
// of draws: ordinary values with full mantissas for the written-order tests,
// and mixed entries for the lane-form tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "hostile.hpp"
#include "reference.hpp"

namespace vesk_test {

// Ordinary values: random sign, full random mantissa, a modest exponent.
class Ordinary {
public:
    explicit Ordinary(std::uint64_t seed) : rng_(seed) {}

    double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(rng_() >> 11) * 0x1.0p-53); }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    double value() {
        const double mantissa = uniform(1.0, 2.0);
        const int exponent = static_cast<int>(below(9)) - 4;
        const bool negative = below(2) == 1;
        return std::ldexp(mantissa, exponent) * (negative ? -1 : 1);
    }

    HomVec4 vec() { return HomVec4{value(), value(), value(), value()}; }
    HomVec4 unit() {
        for (;;) {
            const HomVec4 v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            const double n = vesk_ref::norm(v);
            if (n > 0.1 && n <= 1.0) return vesk_ref::normalize(v);
        }
    }
    // A unit tangent at the unit vector p.
    HomVec4 tangent(HomVec4 p) {
        for (;;) {
            const HomVec4 u = unit();
            const double k = vesk_ref::dot(u, p);
            if (std::fabs(k) < 0.9)
                return vesk_ref::normalize(HomVec4{u.x - k * p.x, u.y - k * p.y, u.z - k * p.z, u.w - k * p.w});
        }
    }
    PGL4 matrix() {
        PGL4 m;
        for (double& e : m.data) e = value();
        return m;
    }
    F32x4 lanes() {
        const auto x = static_cast<float>(value());
        const auto y = static_cast<float>(value());
        const auto z = static_cast<float>(value());
        const auto w = static_cast<float>(value());
        return F32x4{x, y, z, w};
    }
    GeodesicState state() {
        const HomVec4 q = vec();
        const HomVec4 v = vec();
        return GeodesicState::fromHomVec4(q, v);
    }

private:
    std::mt19937_64 rng_;
};

// Random doubles: mostly moderate, some tiny or huge, some special values.
class Entries {
public:
    explicit Entries(std::uint64_t seed) : gen_(seed) {}
    double next() {
        const int kind = std::uniform_int_distribution<int>(0, 39)(gen_);
        switch (kind) {
            case 0: return 0.0;
            case 1: return -0.0;
            case 2: return std::numeric_limits<double>::infinity();
            case 3: return std::numeric_limits<double>::quiet_NaN();
            case 4: {
                const double mantissa = uniform();
                return std::ldexp(mantissa, std::uniform_int_distribution<int>(-1060, 1020)(gen_));
            }
            default: return uniform() * 8.0;
        }
    }
    // Without the special values, for iterations that must stay finite.
    double moderate() { return uniform(); }

    HomVec4 vec() { return HomVec4{next(), next(), next(), next()}; }
    PGL4 matrix() {
        PGL4 m;
        for (double& d : m.data) d = next();
        return m;
    }
    GeodesicState state() {
        const HomVec4 q = vec();
        const HomVec4 v = vec();
        return GeodesicState::fromHomVec4(q, v);
    }

private:
    double uniform() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen_); }
    std::mt19937_64 gen_;
};

}  // namespace vesk_test
