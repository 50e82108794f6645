// The phase-space state on S^3, free geodesic motion, and the classical
// fourth-order Runge-Kutta step and integrator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <vector>

#include "vesk_platform/error.hpp"
#include "vesk_platform/safety.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_geodesic {

using vesk_kernel::HomVec4;

// Position q and velocity v, each (x, y, z, w). No invariant: any eight
// values form a state, and a right-hand side returns its time derivative in
// the same shape.
struct GeodesicState {
    std::array<double, 4> q{};
    std::array<double, 4> v{};

    [[nodiscard]] static constexpr GeodesicState init(std::array<double, 4> position,
                                                      std::array<double, 4> velocity) {
        return {position, velocity};
    }
    [[nodiscard]] static constexpr GeodesicState fromHomVec4(HomVec4 position, HomVec4 velocity) {
        return {{position.x, position.y, position.z, position.w}, {velocity.x, velocity.y, velocity.z, velocity.w}};
    }
    [[nodiscard]] constexpr HomVec4 pos() const { return HomVec4::init(q[0], q[1], q[2], q[3]); }
    [[nodiscard]] constexpr HomVec4 vel() const { return HomVec4::init(v[0], v[1], v[2], v[3]); }
};

// The derivative of a state at a stage time. A plain function: it carries no
// context.
using RhsFn = GeodesicState (*)(double t, GeodesicState state);

// Every trajectory owns its states through the resource it was given.
using Trajectory = std::pmr::vector<GeodesicState>;

// The state of four lane pairs (q0 q1, q2 q3, v0 v1, v2 v3), built in one
// piece rather than zero-filled and then overwritten.
[[nodiscard, gnu::always_inline]] constexpr GeodesicState stateFromLanes(vesk_platform::lanes::F64x2 q01,
                                                                         vesk_platform::lanes::F64x2 q23,
                                                                         vesk_platform::lanes::F64x2 v01,
                                                                         vesk_platform::lanes::F64x2 v23) {
    return {{q01[0], q01[1], q23[0], q23[1]}, {v01[0], v01[1], v23[0], v23[1]}};
}

// a + b, component by component.
[[nodiscard]] constexpr GeodesicState addState(GeodesicState a, GeodesicState b) {
    using vesk_platform::lanes::load;
    return stateFromLanes(load<0>(a.q) + load<0>(b.q), load<2>(a.q) + load<2>(b.q), load<0>(a.v) + load<0>(b.v),
                          load<2>(a.v) + load<2>(b.v));
}

// k * s, component by component.
[[nodiscard]] constexpr GeodesicState scaleState(GeodesicState s, double k) {
    using vesk_platform::lanes::load;
    const vesk_platform::lanes::F64x2 kk = vesk_platform::lanes::splat(k);
    return stateFromLanes(kk * load<0>(s.q), kk * load<2>(s.q), kk * load<0>(s.v), kk * load<2>(s.v));
}

// Free motion on the unit sphere: q' = v, v' = -|v|^2 q. The time is unused.
[[nodiscard]] constexpr GeodesicState freeGeodesicRhs(double /*t*/, GeodesicState state) {
    using vesk_platform::lanes::load;
    const vesk_platform::lanes::F64x2 sq_lo = load<0>(state.v) * load<0>(state.v);
    const vesk_platform::lanes::F64x2 sq_hi = load<2>(state.v) * load<2>(state.v);
    const double speed_sq = ((sq_lo[0] + sq_lo[1]) + sq_hi[0]) + sq_hi[1];
    const vesk_platform::lanes::F64x2 minus = vesk_platform::lanes::splat(-speed_sq);
    return stateFromLanes(load<0>(state.v), load<2>(state.v), minus * load<0>(state.q), minus * load<2>(state.q));
}

namespace detail {

// One RK4 step for any callable right-hand side; rk4Step passes its function
// pointer, and rk4Integrate a known function so that it inlines.
template <class F>
[[nodiscard, gnu::always_inline]] inline GeodesicState rk4StepWith(F f, double t, GeodesicState y, double h) {
    const GeodesicState k1 = f(t, y);
    const GeodesicState k2 = f(t + 0.5 * h, addState(y, scaleState(k1, 0.5 * h)));
    const GeodesicState k3 = f(t + 0.5 * h, addState(y, scaleState(k2, 0.5 * h)));
    const GeodesicState k4 = f(t + h, addState(y, scaleState(k3, h)));
    // (k1 + 2 k2) + (2 k3 + k4), then h / 6.0 as a division: both groupings
    // show in the last digits.
    const GeodesicState combined = addState(addState(k1, scaleState(k2, 2.0)), addState(scaleState(k3, 2.0), k4));
    return addState(y, scaleState(combined, h / 6.0));
}

}  // namespace detail

// One classical RK4 step of size h from y at time t: four calls of f, in the
// order k1 to k4; no normalisation and no step control.
[[nodiscard]] inline GeodesicState rk4Step(RhsFn f, double t, GeodesicState y, double h) {
    return detail::rk4StepWith(f, t, y, h);
}

// n_steps equal RK4 steps of f from (t0, y0) to t1: n_steps + 1 states, y0
// first, allocated once from `allocator` before the first step. When the
// resource refuses, OutOfMemory, with f never called and nothing allocated.
// Step i starts at t0 with h added i - 1 times. n_steps = 0 gives y0 alone;
// n_steps = 4294967295 stops on integer overflow.
[[nodiscard]] std::expected<Trajectory, vesk_platform::Error> rk4Integrate(RhsFn f, double t0, double t1,
                                                                          GeodesicState y0, std::uint32_t n_steps,
                                                                          std::pmr::memory_resource& allocator);

}  // namespace vesk_geodesic
