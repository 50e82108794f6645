// Shared inputs and the timing loop of the benchmarks: every implementation
// of an operation runs over the same array of random inputs, and each result
// is kept alive with benchmark::DoNotOptimize.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vesk_bench {

// Inputs per timed iteration: small enough to stay in L1/L2, large enough
// that the loop overhead is spread thin.
inline constexpr std::size_t kVectors = 1024;
inline constexpr std::size_t kMatrices = 256;

// Uniform values in [lo, hi), the same sequence in every run and binary.
inline std::vector<double> randomDoubles(std::size_t n, double lo, double hi, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> out(n);
    for (double& d : out) d = dist(gen);
    return out;
}

// Calls op(i) for every input index and keeps each result alive; reports
// items per second, one item being one call. The ops read their inputs
// through data() so that the library's assertions in the shipped build do not
// time the harness's own indexing.
template <class Op>
void timeOver(benchmark::State& state, std::size_t n, Op op) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            auto r = op(i);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

}  // namespace vesk_bench
