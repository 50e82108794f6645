// The RK4 integrator and its trajectory.
#include "vesk_geodesic/rk4.hpp"

#include <new>

namespace vesk_geodesic {

std::expected<Trajectory, vesk_platform::Error> rk4Integrate(RhsFn f, double t0, double t1, GeodesicState y0,
                                                            std::uint32_t n_steps,
                                                            std::pmr::memory_resource& allocator) {
    // Formed in 32 bits: the largest n_steps stops here instead of wrapping
    // to an empty trajectory.
    const std::uint32_t count = vesk_platform::checkedAdd<std::uint32_t>(n_steps, 1);
    Trajectory trajectory{&allocator};
    try {
        trajectory.resize(count);
    } catch (const std::bad_alloc&) {
        return std::unexpected(vesk_platform::Error::make(vesk_platform::ErrorKind::OutOfMemory));
    }
    const double h = (t1 - t0) / static_cast<double>(n_steps);
    trajectory[0] = y0;
    // Times accumulate by repeated addition, never t0 + (i - 1) h.
    double t = t0;
    for (std::size_t i = 1; i < trajectory.size(); ++i) {
        trajectory[i] = rk4Step(f, t, trajectory[i - 1], h);
        t = t + h;
    }
    return trajectory;
}

}  // namespace vesk_geodesic
