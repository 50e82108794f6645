// Newton-Schulz inverse of PGL4.
#include "vesk_kernel/pgl4_inverse.hpp"

#include <cstddef>

namespace vesk_kernel {

namespace lanes = vesk_platform::lanes;

namespace detail {

NewtonSchulzRun newtonSchulz(const PGL4& self, double delta, std::uint32_t max_iter) {
    using vesk_platform::at;
    using Q = lanes::Quad;
    // self + delta I: delta added to the four diagonal entries, every other
    // entry copied bit for bit.
    PGL4 m_reg;
#if defined(__AVX__)
    // In lanes: delta is added in each column's diagonal lane alone, and the
    // columns are stored whole, as the products below read them. Copied and
    // patched entry by entry, the matrix is read back at another width than
    // it was written in.
    const Q d = Q::splat(delta);
    const Q s0 = Q::load<0>(self.data), s1 = Q::load<4>(self.data);
    const Q s2 = Q::load<8>(self.data), s3 = Q::load<12>(self.data);
    storeColumns(m_reg.data, withLane<0>(s0, s0 + d), withLane<1>(s1, s1 + d), withLane<2>(s2, s2 + d),
                 withLane<3>(s3, s3 + d));
#else
    // Entry by entry: built in lanes, the columns stay in registers through
    // the iteration, and with sixteen registers GCC spills more of each step.
    m_reg = self;
    m_reg.data[0] = m_reg.data[0] + delta;
    m_reg.data[5] = m_reg.data[5] + delta;
    m_reg.data[10] = m_reg.data[10] + delta;
    m_reg.data[15] = m_reg.data[15] + delta;
#endif
    const PGL4 mt = m_reg.transpose();

    // Squared Frobenius norm of the regularised matrix, summed in storage
    // order.
    double norm_sq = 0.0;
    for (std::size_t k = 0; k < 16; ++k) norm_sq = norm_sq + at(m_reg.data, k) * at(m_reg.data, k);

    // X0 = m_reg^T / norm_sq: sixteen divisions, 0/0 = NaN when m_reg is zero.
    const Q divisor = Q::splat(norm_sq);
    PGL4 x;
    storeColumns(x.data, Q::load<0>(mt.data) / divisor, Q::load<4>(mt.data) / divisor, Q::load<8>(mt.data) / divisor,
                 Q::load<12>(mt.data) / divisor);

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
        PGL4 two_i_minus_mx;
        storeColumns(two_i_minus_mx.data, Q::load<0>(two_i.data) - Q::load<0>(mx.data),
                     Q::load<4>(two_i.data) - Q::load<4>(mx.data), Q::load<8>(two_i.data) - Q::load<8>(mx.data),
                     Q::load<12>(two_i.data) - Q::load<12>(mx.data));
        x = x.mul(two_i_minus_mx);
        mx = m_reg.mul(x);

        // Largest |entry of m_reg X - I|: a NaN diff fails diff > residual and
        // is passed over, so the residual is never NaN. The maximum of the
        // lane maxima is the same value whatever order they meet in.
        Q lane_max = Q::splat(0.0);
        lane_max = maxKeep(lane_max, abs(Q::load<0>(mx.data) - Q::load<0>(I4.data)));
        lane_max = maxKeep(lane_max, abs(Q::load<4>(mx.data) - Q::load<4>(I4.data)));
        lane_max = maxKeep(lane_max, abs(Q::load<8>(mx.data) - Q::load<8>(I4.data)));
        lane_max = maxKeep(lane_max, abs(Q::load<12>(mx.data) - Q::load<12>(I4.data)));
        double residual = lane_max[0];
        for (std::size_t k = 1; k < 4; ++k) residual = lane_max[k] > residual ? lane_max[k] : residual;
        if (residual < 1e-12) break;
    }
    return {x, iterations};
}

}  // namespace detail

PGL4 PGL4::inverse(double delta, std::uint32_t max_iter) const { return detail::newtonSchulz(*this, delta, max_iter).x; }

}  // namespace vesk_kernel
