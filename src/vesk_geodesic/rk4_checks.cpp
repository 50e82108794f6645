// Named check of the RK4 integrator against the closed form.
#include <memory_resource>

#include "vesk_platform/safety.hpp"
#include "vesk_geodesic/checks.hpp"
#include "vesk_geodesic/vesk_geodesic.hpp"

namespace vesk_geodesic::checks {

using vesk_kernel::W_EPS;
using vesk_platform::expectApproxEqAbs;

Check rk4VsExact() {
    constexpr double quarter_pi = 0.7853981633974483;
    constexpr std::uint32_t n_steps = 100;
    const HomVec4 p = HomVec4::init(1, 0, 0, 0);
    const HomVec4 v = HomVec4::init(0, 1, 0, 0);
    const GeodesicState y0 = GeodesicState::fromHomVec4(p, v);
    // Declared before the trajectory, so every way out drops the trajectory
    // into the arena first and the arena then hands it all back to the
    // check allocator.
    std::pmr::monotonic_buffer_resource arena{&vesk_platform::checkAllocator()};
    const auto trajectory = rk4Integrate(freeGeodesicRhs, 0.0, quarter_pi, y0, n_steps, arena);
    if (!trajectory) return vesk_platform::passOn(trajectory.error());
    vesk_platform::checkIndex(n_steps, trajectory->size());
    const GeodesicState rk4_result = (*trajectory)[n_steps];
    const HomVec4 exact_result = geodesicExact(p, v, quarter_pi);
    const HomVec4 rk4_pos = rk4_result.pos();
    TRY(expectApproxEqAbs(exact_result.x, rk4_pos.x, W_EPS));
    TRY(expectApproxEqAbs(exact_result.y, rk4_pos.y, W_EPS));
    TRY(expectApproxEqAbs(exact_result.z, rk4_pos.z, W_EPS));
    TRY(expectApproxEqAbs(exact_result.w, rk4_pos.w, W_EPS));
    return {};
}

}  // namespace vesk_geodesic::checks
