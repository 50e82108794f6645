// One function per lane form, each storing its result through a pointer, so
// that the generated code of the form alone can be read: tools/codegen.sh
// compiles it and counts the instructions that touch stack memory.
#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

using vesk_geodesic::GeodesicState;
using vesk_kernel::HomVec4;
using vesk_kernel::PGL4;

namespace probe {

void apply(const PGL4& m, const HomVec4& v, HomVec4* out) { *out = m.apply(v); }
void mul(const PGL4& a, const PGL4& b, PGL4* out) { *out = a.mul(b); }
void transpose(const PGL4& m, PGL4* out) { *out = m.transpose(); }
void det(const PGL4& m, double* out) { *out = m.det(); }
void dot(const HomVec4& a, const HomVec4& b, double* out) { *out = a.dot(b); }
void addState(const GeodesicState& a, const GeodesicState& b, GeodesicState* out) {
    *out = vesk_geodesic::addState(a, b);
}
void scaleState(const GeodesicState& s, double k, GeodesicState* out) { *out = vesk_geodesic::scaleState(s, k); }
void freeGeodesicRhs(const GeodesicState& s, GeodesicState* out) { *out = vesk_geodesic::freeGeodesicRhs(0.0, s); }
void rk4Step(const GeodesicState& y, double h, GeodesicState* out) {
    *out = vesk_geodesic::detail::rk4StepWith(vesk_geodesic::freeGeodesicRhs, 0.0, y, h);
}

}  // namespace probe
