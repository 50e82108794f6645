// The projective kernel: homogeneous points of RP^3 and S^3, projective
// matrices and their operators.
#pragma once

#include "vesk_kernel/distance.hpp"
#include "vesk_kernel/f32x4.hpp"
#include "vesk_kernel/hom_vec4.hpp"
#include "vesk_kernel/operators.hpp"
#include "vesk_kernel/pgl4.hpp"
#include "vesk_kernel/pgl4_build.hpp"
#include "vesk_kernel/pgl4_det.hpp"
