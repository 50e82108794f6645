// HomVec4 norm, normalize, dot, fsDistance and geodesicExact against
// Eigen::Vector4d and glm::dvec4.
#include <Eigen/Dense>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_util.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using vesk_bench::kVectors;
using vesk_bench::timeOver;
using vesk_kernel::HomVec4;

// The same random vectors as HomVec4, Eigen and glm values at each index, plus one parameter t per
// pair for the geodesic benchmarks.
struct Inputs {
    std::vector<HomVec4> a, b;
    std::vector<Eigen::Vector4d> ea, eb;
    std::vector<glm::dvec4> ga, gb;
    std::vector<double> t;

    Inputs() {
        // Components lie in [-2, 2), so the vectors are neither unit length nor orthogonal.
        // geodesicExact neither checks nor normalises, so its timing does not depend on that.
        const auto ra = vesk_bench::randomDoubles(4 * kVectors, -2.0, 2.0, 1);
        const auto rb = vesk_bench::randomDoubles(4 * kVectors, -2.0, 2.0, 2);
        // Every t stays within (-pi, pi).
        t = vesk_bench::randomDoubles(kVectors, -3.0, 3.0, 3);
        for (std::size_t i = 0; i < kVectors; ++i) {
            const double* p = &ra[4 * i];
            const double* q = &rb[4 * i];
            a.push_back(HomVec4::init(p[0], p[1], p[2], p[3]));
            b.push_back(HomVec4::init(q[0], q[1], q[2], q[3]));
            ea.emplace_back(p[0], p[1], p[2], p[3]);
            eb.emplace_back(q[0], q[1], q[2], q[3]);
            ga.emplace_back(p[0], p[1], p[2], p[3]);
            gb.emplace_back(q[0], q[1], q[2], q[3]);
        }
    }
};

// Built on the first call, before any timed loop, and shared by every benchmark in this file.
const Inputs& in() {
    static const Inputs inputs;
    return inputs;
}

// The same steps as fsDistance, over a peer's vector type.
template <class V, class Norm, class Dot>
double peerFsDistance(const V& a, const V& b, Norm norm, Dot dot) {
    const double na = norm(a);
    const double nb = norm(b);
    // If either vector is below the 1e-15 norm floor, the distance is 0 and no division by zero
    // happens.
    if (na < 1e-15 || nb < 1e-15) return 0.0;
    // The absolute value makes a and -a the same point: for b = -a, d = |a|^2 / |a|^2 = 1 and the
    // distance is 0.
    const double d = std::fabs(dot(a, b)) / (na * nb);
    // Rounding can leave d just above 1, where acos returns NaN; min clamps it, so parallel
    // vectors give exactly 0.
    return std::acos(std::min(d, 1.0));
}

void normVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return d.a.data()[i].norm(); });
}
void normEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return d.ea.data()[i].norm(); });
}
void normGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return glm::length(d.ga.data()[i]); });
}

void normalizeVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return d.a.data()[i].normalize(); });
}
void normalizeEigen(benchmark::State& s) {
    const Inputs& d = in();
    // The explicit return type makes normalized() evaluate into a Vector4d inside the lambda.
    timeOver(s, kVectors, [&](std::size_t i) -> Eigen::Vector4d { return d.ea.data()[i].normalized(); });
}
void normalizeGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return glm::normalize(d.ga.data()[i]); });
}

void dotVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return d.a.data()[i].dot(d.b.data()[i]); });
}
void dotEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return d.ea.data()[i].dot(d.eb.data()[i]); });
}
void dotGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return glm::dot(d.ga.data()[i], d.gb.data()[i]); });
}

void fsVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return vesk_kernel::fsDistance(d.a.data()[i], d.b.data()[i]); });
}
void fsEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) {
        // Eigen's norm and dot are passed as lambdas, so peerFsDistance runs the same steps with
        // each peer's own operations.
        return peerFsDistance(
            d.ea.data()[i], d.eb.data()[i], [](const Eigen::Vector4d& v) { return v.norm(); },
            [](const Eigen::Vector4d& x, const Eigen::Vector4d& y) { return x.dot(y); });
    });
}
void fsGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) {
        return peerFsDistance(
            d.ga.data()[i], d.gb.data()[i], [](const glm::dvec4& v) { return glm::length(v); },
            [](const glm::dvec4& x, const glm::dvec4& y) { return glm::dot(x, y); });
    });
}

void geodesicVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return vesk_geodesic::geodesicExact(d.a.data()[i], d.b.data()[i], d.t.data()[i]); });
}
void geodesicEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) -> Eigen::Vector4d {
        const double t = d.t.data()[i];
        // This is cos t * a + sin t * b, the geodesicExact formula, written with Eigen's
        // operators; the explicit return type evaluates the sum before DoNotOptimize sees it.
        return std::cos(t) * d.ea.data()[i] + std::sin(t) * d.eb.data()[i];
    });
}
void geodesicGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) {
        const double t = d.t.data()[i];
        // glm scales a dvec4 by a double on the left, so this is the same formula with no helper.
        return std::cos(t) * d.ga.data()[i] + std::sin(t) * d.gb.data()[i];
    });
}

}  // namespace

// Names read operation/library. The fsDistance and geodesicExact peers run the formulas above, not
// library functions of those names.
BENCHMARK(normVesk)->Name("norm/vesk");
BENCHMARK(normEigen)->Name("norm/eigen");
BENCHMARK(normGlm)->Name("norm/glm");
BENCHMARK(normalizeVesk)->Name("normalize/vesk");
BENCHMARK(normalizeEigen)->Name("normalize/eigen");
BENCHMARK(normalizeGlm)->Name("normalize/glm");
BENCHMARK(dotVesk)->Name("dot/vesk");
BENCHMARK(dotEigen)->Name("dot/eigen");
BENCHMARK(dotGlm)->Name("dot/glm");
BENCHMARK(fsVesk)->Name("fsDistance/vesk");
BENCHMARK(fsEigen)->Name("fsDistance/eigen");
BENCHMARK(fsGlm)->Name("fsDistance/glm");
BENCHMARK(geodesicVesk)->Name("geodesicExact/vesk");
BENCHMARK(geodesicEigen)->Name("geodesicExact/eigen");
BENCHMARK(geodesicGlm)->Name("geodesicExact/glm");
