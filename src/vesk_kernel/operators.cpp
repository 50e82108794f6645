// Resonance, regularised projector and deformed product.
#include "vesk_kernel/operators.hpp"

#include <cstddef>

namespace vesk_kernel {

using vesk_platform::at;

PGL4 computeResonance(PGL4 a) {
    const PGL4 a_t = a.transpose();
    PGL4 result;
    // a and its transpose share storage order, so entry i is a(r, c) - a(c, r); diagonal entries
    // subtract equal values.
    for (std::size_t i = 0; i < 16; ++i) at(result.data, i) = at(a.data, i) - at(a_t.data, i);
    return result;
}

PGL4 computeProjector(PGL4 jc, double delta) {
    const PGL4 I4 = PGL4::identity();
    const PGL4 jct = jc.transpose();
    PGL4 jjt = jc.mul(jct);
    for (std::size_t i = 0; i < 4; ++i) jjt.set(i, i, jjt.get(i, i) + delta);
    const PGL4 jjt_inv = jjt.inverse(delta, 8);
    const PGL4 middle = jct.mul(jjt_inv);
    const PGL4 projector_part = middle.mul(jc);
    PGL4 pi_lambda = I4;
    for (std::size_t i = 0; i < 16; ++i) at(pi_lambda.data, i) = at(pi_lambda.data, i) - at(projector_part.data, i);
    return pi_lambda;
}

PGL4 deformedTensorProduct(PGL4 x, PGL4 y, double epsilon) {
    const PGL4 linear = x.mul(y);
    PGL4 result = linear;
    for (std::size_t i = 0; i < 16; ++i)
        at(result.data, i) = at(result.data, i) + ((epsilon * at(x.data, i)) * at(y.data, i));
    return result;
}

}  // namespace vesk_kernel
