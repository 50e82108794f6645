// Newton-Schulz inverse of PGL4.
#include "vesk_kernel/pgl4_inverse.hpp"

#include <cmath>
#include <cstddef>

namespace vesk_kernel {

namespace detail {

NewtonSchulzRun newtonSchulz(PGL4 self, double delta, std::uint32_t max_iter) {
    using vesk_platform::at;
    const PGL4 I4 = PGL4::identity();
    PGL4 m_reg = self;
    for (std::size_t i = 0; i < 4; ++i) m_reg.set(i, i, m_reg.get(i, i) + delta);
    const PGL4 mt = m_reg.transpose();

    // Squared Frobenius norm of the regularised matrix.
    double norm_sq = 0.0;
    for (std::size_t k = 0; k < 16; ++k) norm_sq = norm_sq + at(m_reg.data, k) * at(m_reg.data, k);

    // X0 = m_reg^T / norm_sq: sixteen divisions, 0/0 = NaN when m_reg is zero.
    PGL4 x = mt;
    for (std::size_t k = 0; k < 16; ++k) at(x.data, k) = at(x.data, k) / norm_sq;

    std::uint32_t iterations = 0;
    while (iterations < max_iter) {
        ++iterations;
        const PGL4 mx = m_reg.mul(x);
        PGL4 two_i_minus_mx;
        for (std::size_t k = 0; k < 16; ++k)
            at(two_i_minus_mx.data, k) = (2.0 * at(I4.data, k)) - at(mx.data, k);
        x = x.mul(two_i_minus_mx);

        // Largest |entry of m_reg X - I|; a NaN entry is passed over, so the
        // residual is never NaN.
        const PGL4 residual_check = m_reg.mul(x);
        double residual = 0.0;
        for (std::size_t k = 0; k < 16; ++k) {
            const double diff = std::fabs(at(residual_check.data, k) - at(I4.data, k));
            if (diff > residual) residual = diff;
        }
        if (residual < 1e-12) break;
    }
    return {x, iterations};
}

}  // namespace detail

PGL4 PGL4::inverse(double delta, std::uint32_t max_iter) const { return detail::newtonSchulz(*this, delta, max_iter).x; }

}  // namespace vesk_kernel
