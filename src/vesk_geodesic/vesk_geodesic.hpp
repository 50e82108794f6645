// The geodesic layer: great-circle motion on S^3 over the kernel's HomVec4.
#pragma once

#include "vesk_geodesic/geodesic.hpp"
#include "vesk_geodesic/renormalize.hpp"
#include "vesk_geodesic/rk4.hpp"
#include "vesk_geodesic/tangent.hpp"
