// A safety stop inside vesk's library code, reached from a consumer's
// program: the largest step count overflows the trajectory's length.
#include <cstdint>
#include <memory_resource>

#include "vesk_geodesic/vesk_geodesic.hpp"

int main() {
    const vesk_geodesic::GeodesicState y0 = vesk_geodesic::GeodesicState::init({1, 0, 0, 0}, {0, 1, 0, 0});
    (void)vesk_geodesic::rk4Integrate(vesk_geodesic::freeGeodesicRhs, 0.0, 1.0, y0, UINT32_MAX,
                                      *std::pmr::new_delete_resource());
    return 0;
}
