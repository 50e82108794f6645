// rk4Integrate of freeGeodesicRhs against Boost.Odeint's runge_kutta4 on a
// std::array<double, 8> state, 10^3 and 10^6 steps. Both store every state
// in one allocation per run, from the same arena over memory that was touched
// beforehand: the kernel's first-touch page faults on a fresh 64 MB block
// would otherwise outweigh the integration itself.
#include <boost/numeric/odeint.hpp>

#include <array>
#include <cstdint>
#include <cstddef>
#include <memory_resource>
#include <span>
#include <vector>

#include "bench_util.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace {

using State8 = std::array<double, 8>;

constexpr double kStep = 0.001;

// freeGeodesicRhs over Odeint's state: q = x[0..3], v = x[4..7].
void peerRhs(const State8& x, State8& dxdt, double /*t*/) {
    const double speed_sq = ((x[4] * x[4] + x[5] * x[5]) + x[6] * x[6]) + x[7] * x[7];
    for (std::size_t i = 0; i < 4; ++i) dxdt[i] = x[4 + i];
    for (std::size_t i = 0; i < 4; ++i) dxdt[4 + i] = (-speed_sq) * x[i];
}

// Memory for the longest trajectory, written once so that its pages exist.
std::span<std::byte> arenaMemory() {
    static std::vector<std::byte> memory(sizeof(State8) * 1000001 + 4096, std::byte{1});
    return memory;
}

void rk4Vesk(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const auto y0 = vesk_geodesic::GeodesicState::init({1, 0, 0, 0}, {0, 1, 0, 0});
    const std::span<std::byte> memory = arenaMemory();
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource arena(memory.data(), memory.size(), std::pmr::null_memory_resource());
        auto trajectory = vesk_geodesic::rk4Integrate(vesk_geodesic::freeGeodesicRhs, 0.0, kStep * n, y0, n, arena);
        benchmark::DoNotOptimize(trajectory->data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

void rk4Boost(benchmark::State& state) {
    namespace odeint = boost::numeric::odeint;
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::span<std::byte> memory = arenaMemory();
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource arena(memory.data(), memory.size(), std::pmr::null_memory_resource());
        std::pmr::vector<State8> trajectory(&arena);
        trajectory.reserve(n + 1);
        State8 x = {1, 0, 0, 0, 0, 1, 0, 0};
        odeint::runge_kutta4<State8> stepper;
        odeint::integrate_n_steps(stepper, peerRhs, x, 0.0, kStep, n,
                                  [&](const State8& s, double) { trajectory.push_back(s); });
        benchmark::DoNotOptimize(trajectory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

}  // namespace

BENCHMARK(rk4Vesk)->Name("rk4/vesk")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rk4Boost)->Name("rk4/boost")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
