// The unrolled and lane-parallel forms of the kernel's fixed-size operations
// against plain loops in the written order of operations: on random entries
// over a wide range of magnitudes, mixed with signed zeros, infinities and
// NaN, every result must agree bit for bit (any NaN matching a NaN).
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/pgl4_inverse.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using namespace vesk_kernel;
using vesk_geodesic::GeodesicState;

bool sameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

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
            case 4: return std::ldexp(uniform(), std::uniform_int_distribution<int>(-1060, 1020)(gen_));
            default: return uniform() * 8.0;
        }
    }
    // Without the special values, for iterations that must stay finite.
    double moderate() { return uniform(); }

private:
    double uniform() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen_); }
    std::mt19937_64 gen_;
};

PGL4 randomMatrix(Entries& e) {
    PGL4 m;
    for (double& d : m.data) d = e.next();
    return m;
}

HomVec4 randomVec(Entries& e) { return HomVec4::init(e.next(), e.next(), e.next(), e.next()); }

HomVec4 refApply(const PGL4& m, HomVec4 v) {
    const double c[4] = {v.x, v.y, v.z, v.w};
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) r[row] += m.data[col * 4 + row] * c[col];
    return HomVec4::init(r[0], r[1], r[2], r[3]);
}

PGL4 refMul(const PGL4& a, const PGL4& b) {
    PGL4 r;
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k) sum += a.data[k * 4 + row] * b.data[col * 4 + k];
            r.data[col * 4 + row] = sum;
        }
    return r;
}

PGL4 refTranspose(const PGL4& m) {
    PGL4 r;
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) r.data[col * 4 + row] = m.data[row * 4 + col];
    return r;
}

double refMinor(const PGL4& m, std::size_t r, std::size_t c) {
    double s[3][3];
    std::size_t si = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == r) continue;
        std::size_t sj = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j == c) continue;
            s[si][sj++] = m.data[j * 4 + i];
        }
        ++si;
    }
    return (s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0])) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

double refDet(const PGL4& m) {
    double t[4];
    for (std::size_t k = 0; k < 4; ++k) t[k] = m.data[k * 4] * refMinor(m, 0, k);
    return ((t[0] - t[1]) + t[2]) - t[3];
}

struct RefInverse {
    PGL4 x;
    std::uint32_t iterations;
};

// Three products per iteration, as the iteration is written out.
RefInverse refInverse(const PGL4& self, double delta, std::uint32_t max_iter) {
    const PGL4 I4 = PGL4::identity();
    PGL4 m_reg = self;
    for (std::size_t i = 0; i < 4; ++i) m_reg.data[i * 5] = m_reg.data[i * 5] + delta;
    const PGL4 mt = refTranspose(m_reg);
    double norm_sq = 0.0;
    for (std::size_t k = 0; k < 16; ++k) norm_sq = norm_sq + m_reg.data[k] * m_reg.data[k];
    PGL4 x = mt;
    for (double& d : x.data) d = d / norm_sq;
    std::uint32_t it = 0;
    while (it < max_iter) {
        ++it;
        const PGL4 mx = refMul(m_reg, x);
        PGL4 t;
        for (std::size_t k = 0; k < 16; ++k) t.data[k] = (2.0 * I4.data[k]) - mx.data[k];
        x = refMul(x, t);
        const PGL4 check = refMul(m_reg, x);
        double residual = 0.0;
        for (std::size_t k = 0; k < 16; ++k) {
            const double diff = std::fabs(check.data[k] - I4.data[k]);
            if (diff > residual) residual = diff;
        }
        if (residual < 1e-12) break;
    }
    return {x, it};
}

void expectSame(const PGL4& expected, const PGL4& actual, int trial) {
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_TRUE(sameValue(expected.data[i], actual.data[i]))
            << "trial " << trial << ", index " << i << ": " << expected.data[i] << " vs " << actual.data[i];
}

void expectSame(HomVec4 e, HomVec4 a, int trial) {
    EXPECT_TRUE(sameValue(e.x, a.x) && sameValue(e.y, a.y) && sameValue(e.z, a.z) && sameValue(e.w, a.w))
        << "trial " << trial;
}

TEST(LaneForms, MatrixOperationsMatchPlainLoops) {
    Entries e(20240611);
    for (int trial = 0; trial < 2000; ++trial) {
        const PGL4 a = randomMatrix(e);
        const PGL4 b = randomMatrix(e);
        const HomVec4 v = randomVec(e);
        expectSame(refApply(a, v), a.apply(v), trial);
        expectSame(refMul(a, b), a.mul(b), trial);
        expectSame(refTranspose(a), a.transpose(), trial);
        EXPECT_TRUE(sameValue(refDet(a), a.det())) << "trial " << trial;
    }
}

TEST(LaneForms, DeterminantWorksWhileBuilding) {
    constexpr PGL4 m = PGL4::init({2, 1, 0, 3, -1, 4, 2, 0, 0.5, 0, 3, 1, 1, 2, -2, 5});
    constexpr double d = m.det();
    EXPECT_TRUE(sameValue(refDet(m), d));
}

TEST(LaneForms, InverseMatchesThreeProductIteration) {
    Entries e(7);
    for (int trial = 0; trial < 300; ++trial) {
        PGL4 m;
        for (double& d : m.data) d = trial % 3 == 0 ? e.next() : e.moderate();
        if (trial % 3 == 1)
            for (std::size_t i = 0; i < 4; ++i) m.data[i * 5] += 3.0;  // well conditioned
        const double delta = trial % 2 == 0 ? 1e-10 : 0.0;
        const std::uint32_t max_iter = static_cast<std::uint32_t>(trial % 20);
        const RefInverse ref = refInverse(m, delta, max_iter);
        const detail::NewtonSchulzRun run = detail::newtonSchulz(m, delta, max_iter);
        EXPECT_EQ(ref.iterations, run.iterations) << "trial " << trial;
        expectSame(ref.x, run.x, trial);
    }
}

TEST(LaneForms, VectorOperationsMatchWrittenOrder) {
    Entries e(99);
    for (int trial = 0; trial < 2000; ++trial) {
        const HomVec4 v = randomVec(e);
        const HomVec4 u = randomVec(e);
        EXPECT_TRUE(sameValue(((v.x * u.x + v.y * u.y) + v.z * u.z) + v.w * u.w, v.dot(u)));
        const double n = std::sqrt(((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w);
        EXPECT_TRUE(sameValue(n, v.norm()));
        const HomVec4 expected = n < 1e-15 ? HomVec4::init(0, 0, 0, 1) : HomVec4::init(v.x / n, v.y / n, v.z / n, v.w / n);
        expectSame(expected, v.normalize(), trial);
    }
}

TEST(LaneForms, CordicInvSqrtMatchesScalarSteps) {
    Entries e(5);
    for (int trial = 0; trial < 2000; ++trial) {
        const double x = std::fabs(e.next()) * 100.0;
        if (!(x > 0.0) || std::isinf(x)) continue;
        double y = std::bit_cast<double>(0x5FE6EB50C7B537A9ull - (std::bit_cast<std::uint64_t>(x) >> 1));
        const double half_x = 0.5 * x;
        for (int step = 0; step < 3; ++step) y = y * (1.5 - ((half_x * y) * y));
        EXPECT_TRUE(sameValue(y, cordicInvSqrt(x))) << x;
    }
}

// One RK4 step of free motion with plain scalar loops, as written out.
GeodesicState refStep(double t, GeodesicState y, double h) {
    const auto rhs = [](GeodesicState s) {
        const double sq = ((s.v[0] * s.v[0] + s.v[1] * s.v[1]) + s.v[2] * s.v[2]) + s.v[3] * s.v[3];
        GeodesicState d;
        for (std::size_t i = 0; i < 4; ++i) {
            d.q[i] = s.v[i];
            d.v[i] = (-sq) * s.q[i];
        }
        return d;
    };
    const auto axpy = [](GeodesicState a, GeodesicState b, double k) {  // a + k b
        GeodesicState r;
        for (std::size_t i = 0; i < 4; ++i) {
            r.q[i] = a.q[i] + k * b.q[i];
            r.v[i] = a.v[i] + k * b.v[i];
        }
        return r;
    };
    static_cast<void>(t);
    const GeodesicState k1 = rhs(y);
    const GeodesicState k2 = rhs(axpy(y, k1, 0.5 * h));
    const GeodesicState k3 = rhs(axpy(y, k2, 0.5 * h));
    const GeodesicState k4 = rhs(axpy(y, k3, h));
    GeodesicState combined;
    for (std::size_t i = 0; i < 4; ++i) {
        combined.q[i] = (k1.q[i] + 2.0 * k2.q[i]) + (2.0 * k3.q[i] + k4.q[i]);
        combined.v[i] = (k1.v[i] + 2.0 * k2.v[i]) + (2.0 * k3.v[i] + k4.v[i]);
    }
    return axpy(y, combined, h / 6.0);
}

// Any right-hand side other than the layer's own goes through its pointer:
// that path and the inlined one must give the same trajectory.
GeodesicState freeRhsThroughPointer(double t, GeodesicState s) { return vesk_geodesic::freeGeodesicRhs(t, s); }

TEST(LaneForms, InlinedIntegrationMatchesStepByStep) {
    Entries e(3);
    for (int trial = 0; trial < 50; ++trial) {
        const GeodesicState y0 = GeodesicState::init({e.next(), e.next(), e.next(), e.next()},
                                                     {e.next(), e.next(), e.next(), e.next()});
        const double t1 = e.moderate() * 4.0;
        const std::uint32_t n = static_cast<std::uint32_t>(trial * 3);
        auto inlined = vesk_geodesic::rk4Integrate(vesk_geodesic::freeGeodesicRhs, 0.0, t1, y0, n,
                                                   *std::pmr::new_delete_resource());
        auto generic = vesk_geodesic::rk4Integrate(freeRhsThroughPointer, 0.0, t1, y0, n,
                                                   *std::pmr::new_delete_resource());
        ASSERT_TRUE(inlined.has_value());
        ASSERT_TRUE(generic.has_value());
        ASSERT_EQ(inlined->size(), n + 1u);
        ASSERT_EQ(generic->size(), n + 1u);
        const double h = t1 / static_cast<double>(n);
        GeodesicState y = y0;
        double t = 0.0;
        for (std::uint32_t i = 0; i <= n; ++i) {
            if (i > 0) {
                y = refStep(t, y, h);
                t = t + h;
            }
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_TRUE(sameValue(y.q[k], (*inlined)[i].q[k]) && sameValue(y.v[k], (*inlined)[i].v[k]))
                    << "trial " << trial << ", state " << i;
                EXPECT_TRUE(sameValue(y.q[k], (*generic)[i].q[k]) && sameValue(y.v[k], (*generic)[i].v[k]))
                    << "trial " << trial << ", state " << i;
            }
        }
    }
}

}  // namespace
