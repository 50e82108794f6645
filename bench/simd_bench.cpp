// simdDot4 and simdNormalize3 against Eigen::Vector4f; cordicInvSqrt against
// 1.0 / std::sqrt(x), over independent inputs and in a dependent chain.
#include <Eigen/Dense>

#include <cmath>
#include <vector>

#include "bench_util.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using vesk_bench::kVectors;
using vesk_bench::timeOver;
using vesk_kernel::F32x4;

// The same vectors as F32x4 and as Eigen::Vector4f, index by index, plus positive doubles for the
// inverse square root.
struct Inputs {
    std::vector<F32x4> a, b;
    std::vector<Eigen::Vector4f> ea, eb;
    std::vector<double> x;

    Inputs() {
        // Drawn as doubles in [-2, 2) and rounded to float below, so both libraries see identical
        // float inputs.
        const auto ra = vesk_bench::randomDoubles(4 * kVectors, -2.0, 2.0, 21);
        const auto rb = vesk_bench::randomDoubles(4 * kVectors, -2.0, 2.0, 22);
        // Bounded below at 0.01, so every cordicInvSqrt input is positive and finite.
        x = vesk_bench::randomDoubles(kVectors, 0.01, 100.0, 23);
        for (std::size_t i = 0; i < kVectors; ++i) {
            float p[4], q[4];
            for (std::size_t k = 0; k < 4; ++k) {
                p[k] = static_cast<float>(ra[4 * i + k]);
                q[k] = static_cast<float>(rb[4 * i + k]);
            }
            a.push_back(vesk_kernel::f32x4(p[0], p[1], p[2], p[3]));
            b.push_back(vesk_kernel::f32x4(q[0], q[1], q[2], q[3]));
            ea.emplace_back(p[0], p[1], p[2], p[3]);
            eb.emplace_back(q[0], q[1], q[2], q[3]);
        }
    }
};

const Inputs& in() {
    static const Inputs inputs;
    return inputs;
}

void dot4Vesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return vesk_kernel::simdDot4(d.a.data()[i], d.b.data()[i]); });
}
void dot4Eigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return d.ea.data()[i].dot(d.eb.data()[i]); });
}

void normalize3Vesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return vesk_kernel::simdNormalize3(d.a.data()[i]); });
}
void normalize3Eigen(benchmark::State& s) {
    const Inputs& d = in();
    // The explicit return type evaluates normalized() into a Vector4f inside the lambda, so
    // DoNotOptimize holds the result rather than an expression.
    timeOver(s, kVectors, [&](std::size_t i) -> Eigen::Vector4f { return d.ea.data()[i].normalized(); });
}

void invSqrtVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return vesk_kernel::cordicInvSqrt(d.x.data()[i]); });
}
void invSqrtStd(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kVectors, [&](std::size_t i) { return 1.0 / std::sqrt(d.x.data()[i]); });
}

// Each input is the last result plus one, so every call waits for the one
// before it: latency rather than throughput.
template <class F>
void timeChain(benchmark::State& state, F f) {
    for (auto _ : state) {
        // Restarted at 2.0 on every timed pass, so each pass runs the same chain of inputs.
        double x = 2.0;
        for (std::size_t i = 0; i < kVectors; ++i) {
            // With 1 / sqrt, 2 gives 1.7071, then 1.7654, settling near 1.755 where x = 1 +
            // 1/sqrt(x). The chain's inputs therefore stay in a narrow band between about 1.7 and
            // 2.
            x = 1.0 + f(x);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kVectors));
}

// Both chain variants take x by value and return a double, so timeChain adds the same single
// addition per call to each.
void invSqrtChainVesk(benchmark::State& s) { timeChain(s, [](double x) { return vesk_kernel::cordicInvSqrt(x); }); }
void invSqrtChainStd(benchmark::State& s) { timeChain(s, [](double x) { return 1.0 / std::sqrt(x); }); }

}  // namespace

// Throughput and chain results use different name prefixes, so they are not grouped as one
// comparison.
BENCHMARK(dot4Vesk)->Name("simdDot4/vesk");
BENCHMARK(dot4Eigen)->Name("simdDot4/eigen");
BENCHMARK(normalize3Vesk)->Name("simdNormalize3/vesk");
BENCHMARK(normalize3Eigen)->Name("simdNormalize3/eigen");
BENCHMARK(invSqrtVesk)->Name("cordicInvSqrt/vesk");
BENCHMARK(invSqrtStd)->Name("cordicInvSqrt/std");
BENCHMARK(invSqrtChainVesk)->Name("cordicInvSqrt-chain/vesk");
BENCHMARK(invSqrtChainStd)->Name("cordicInvSqrt-chain/std");
