// Newton-Schulz inverse of PGL4.
#include "vesk_kernel/pgl4_inverse.hpp"

#include <cstddef>

namespace vesk_kernel {

namespace lanes = vesk_platform::lanes;

namespace detail {

NewtonSchulzRun newtonSchulz(PGL4 self, double delta, std::uint32_t max_iter) {
    using lanes::F64x2;
    using vesk_platform::at;
    using lanes::load;
    using lanes::splat;
    PGL4 m_reg = self;
    m_reg.data[0] = m_reg.data[0] + delta;
    m_reg.data[5] = m_reg.data[5] + delta;
    m_reg.data[10] = m_reg.data[10] + delta;
    m_reg.data[15] = m_reg.data[15] + delta;
    const PGL4 mt = m_reg.transpose();

    // Squared Frobenius norm of the regularised matrix, summed in storage
    // order.
    double norm_sq = 0.0;
    for (std::size_t k = 0; k < 16; ++k) norm_sq = norm_sq + at(m_reg.data, k) * at(m_reg.data, k);

    // X0 = m_reg^T / norm_sq: sixteen divisions, 0/0 = NaN when m_reg is zero.
    const F64x2 divisor = splat(norm_sq);
    PGL4 x = PGL4::fromLanes({load<0>(mt.data) / divisor, load<2>(mt.data) / divisor},
                             {load<4>(mt.data) / divisor, load<6>(mt.data) / divisor},
                             {load<8>(mt.data) / divisor, load<10>(mt.data) / divisor},
                             {load<12>(mt.data) / divisor, load<14>(mt.data) / divisor});

    // 2 I - mx and mx - I, entry by entry; (2.0 * 1.0) and (2.0 * 0.0) are
    // exactly 2 and +0.0, the identity's entries 1 and +0.0.
    const PGL4 two_i = PGL4::init({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2});
    const PGL4 I4 = PGL4::identity();

    // m_reg X for the current X: the residual of one iteration is measured
    // on the same product that the next iteration starts from.
    PGL4 mx = m_reg.mul(x);
    std::uint32_t iterations = 0;
    while (iterations < max_iter) {
        ++iterations;
        const PGL4 two_i_minus_mx =
            PGL4::fromLanes({load<0>(two_i.data) - load<0>(mx.data), load<2>(two_i.data) - load<2>(mx.data)},
                            {load<4>(two_i.data) - load<4>(mx.data), load<6>(two_i.data) - load<6>(mx.data)},
                            {load<8>(two_i.data) - load<8>(mx.data), load<10>(two_i.data) - load<10>(mx.data)},
                            {load<12>(two_i.data) - load<12>(mx.data), load<14>(two_i.data) - load<14>(mx.data)});
        x = x.mul(two_i_minus_mx);
        mx = m_reg.mul(x);

        // Largest |entry of m_reg X - I|: a NaN diff fails diff > residual and
        // is passed over, so the residual is never NaN. The maximum of the
        // two lane maxima is the same value whatever order they meet in.
        F64x2 residual2 = splat(0.0);
        for (std::size_t k = 0; k < 16; k += 2) {
            const F64x2 d = F64x2{at(mx.data, k), at(mx.data, k + 1)} - F64x2{at(I4.data, k), at(I4.data, k + 1)};
            const F64x2 diff = lanes::abs(d);
            residual2 = diff > residual2 ? diff : residual2;
        }
        const double residual = residual2[1] > residual2[0] ? residual2[1] : residual2[0];
        if (residual < 1e-12) break;
    }
    return {x, iterations};
}

}  // namespace detail

PGL4 PGL4::inverse(double delta, std::uint32_t max_iter) const { return detail::newtonSchulz(*this, delta, max_iter).x; }

}  // namespace vesk_kernel
