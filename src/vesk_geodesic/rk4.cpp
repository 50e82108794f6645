// The RK4 integrator and its trajectory.
#include "vesk_geodesic/rk4.hpp"

#include <new>

namespace vesk_geodesic {

namespace {

// Appends the states after steps 1 to n_steps to a trajectory that holds y0
// and has room for them. Times accumulate by repeated addition, never
// t0 + (i - 1) h.
template <class F>
[[gnu::flatten]] void appendSteps(F f, double t0, double h, std::uint32_t n_steps, Trajectory& trajectory) {
    GeodesicState y = trajectory.back();
    double t = t0;
    for (std::uint32_t i = 0; i < n_steps; ++i) {
        y = detail::rk4StepWith(f, t, y, h);
        trajectory.push_back(y);
        t = t + h;
    }
}

}  // namespace

std::expected<Trajectory, vesk_platform::Error> rk4Integrate(RhsFn f, double t0, double t1, GeodesicState y0,
                                                            std::uint32_t n_steps,
                                                            std::pmr::memory_resource& allocator) {
    // Formed in 32 bits: the largest n_steps stops here instead of wrapping
    // to an empty trajectory.
    const std::uint32_t count = vesk_platform::checkedAdd<std::uint32_t>(n_steps, 1);
    Trajectory trajectory{&allocator};
    // One allocation for every state; each is written once, by push_back
    // within that room, so nothing is zero-filled first.
    try {
        trajectory.reserve(count);
    } catch (const std::bad_alloc&) {
        return std::unexpected(vesk_platform::Error::make(vesk_platform::ErrorKind::OutOfMemory));
    }
    const double h = (t1 - t0) / static_cast<double>(n_steps);
    trajectory.push_back(y0);
    // The layer's own right-hand side is inlined into the loop; any other
    // goes through its pointer. Both take the same arithmetic.
    if (f == &freeGeodesicRhs)
        appendSteps([](double t, GeodesicState s) { return freeGeodesicRhs(t, s); }, t0, h, n_steps, trajectory);
    else
        appendSteps(f, t0, h, n_steps, trajectory);
    return trajectory;
}

}  // namespace vesk_geodesic
