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
#include "vesk_platform/lanes.hpp"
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

namespace detail {

// The state of two lane quads (q, v), each stored whole where the result
// lives; the zero fill of the declaration is overwritten and dropped.
[[nodiscard, gnu::always_inline]] inline GeodesicState stateFromLanes(vesk_platform::lanes::Quad q,
                                                                      vesk_platform::lanes::Quad v) {
    GeodesicState r;
    vesk_platform::lanes::Quad::store<0>(r.q, q);
    vesk_platform::lanes::Quad::store<0>(r.v, v);
    return r;
}

}  // namespace detail

// a + b, component by component.
[[nodiscard, gnu::always_inline]] constexpr GeodesicState addState(GeodesicState a, GeodesicState b) {
    if consteval {
        GeodesicState r;
        for (std::size_t i = 0; i < 4; ++i) {
            r.q[i] = a.q[i] + b.q[i];
            r.v[i] = a.v[i] + b.v[i];
        }
        return r;
    } else {
        using Q = vesk_platform::lanes::Quad;
        return detail::stateFromLanes(Q::load<0>(a.q) + Q::load<0>(b.q), Q::load<0>(a.v) + Q::load<0>(b.v));
    }
}

// k * s, component by component.
[[nodiscard, gnu::always_inline]] constexpr GeodesicState scaleState(GeodesicState s, double k) {
    if consteval {
        GeodesicState r;
        for (std::size_t i = 0; i < 4; ++i) {
            r.q[i] = k * s.q[i];
            r.v[i] = k * s.v[i];
        }
        return r;
    } else {
        using Q = vesk_platform::lanes::Quad;
        const Q kk = Q::splat(k);
        return detail::stateFromLanes(kk * Q::load<0>(s.q), kk * Q::load<0>(s.v));
    }
}

// Free motion on the unit sphere: q' = v, v' = -|v|^2 q. The time is unused.
[[nodiscard, gnu::always_inline]] constexpr GeodesicState freeGeodesicRhs(double /*t*/, GeodesicState state) {
    const std::array<double, 4>& v = state.v;
    if consteval {
        const double speed_sq = ((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) + v[3] * v[3];
        GeodesicState r;
        for (std::size_t i = 0; i < 4; ++i) {
            r.q[i] = v[i];
            r.v[i] = (-speed_sq) * state.q[i];
        }
        return r;
    } else {
        using Q = vesk_platform::lanes::Quad;
        const Q sq = Q::load<0>(v) * Q::load<0>(v);
        const double speed_sq = ((sq[0] + sq[1]) + sq[2]) + sq[3];
        return detail::stateFromLanes(Q::load<0>(v), Q::splat(-speed_sq) * Q::load<0>(state.q));
    }
}

namespace detail {

// One RK4 step for any callable right-hand side; rk4Step passes its function
// pointer, and rk4Integrate a known function so that it inlines.
template <class F>
[[nodiscard, gnu::always_inline]] constexpr GeodesicState rk4StepWith(F f, double t, GeodesicState y, double h) {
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
