// Plain scalar transcriptions of the kernel's and the geodesic layer's
// formulas, one operation at a time, in the order of arithmetic they are
// written in: sums left to right, the groupings as given, divisions where a
// division is written. The tests hold the real operations to these bit for
// bit. Nothing here calls the operation it transcribes. The ones without
// <cmath> are constexpr, so the build-time results can be held to them too.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace vesk_ref {

using vesk_geodesic::GeodesicState;
using vesk_kernel::F32x4;
using vesk_kernel::HomVec4;
using vesk_kernel::PGL4;

// The double nearest π; fsDistanceAlongGeodesic folds times by this value.
inline constexpr double pi = 3.141592653589793;

// PGL4 stores its 16 entries column by column: entry (row, col) is data[col * 4 + row], so row 1,
// column 2 sits at index 9.
constexpr double get(const PGL4& m, std::size_t row, std::size_t col) { return m.data[col * 4 + row]; }
constexpr void set(PGL4& m, std::size_t row, std::size_t col, double v) { m.data[col * 4 + row] = v; }

// --- Vectors -------------------------------------------------------------

constexpr double dot(HomVec4 a, HomVec4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }

// The sum under the root uses the same grouping as dot, so it is bitwise dot(v, v).
inline double norm(HomVec4 v) { return std::sqrt(((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w); }

inline HomVec4 normalize(HomVec4 v) {
    const double n = vesk_ref::norm(v);
    // Vectors shorter than 1e-15, the zero vector included, map to the point (0, 0, 0, 1) instead
    // of being divided by a near-zero length.
    if (n < 1e-15) return HomVec4{0, 0, 0, 1};
    return HomVec4{v.x / n, v.y / n, v.z / n, v.w / n};
}

// Points with |w| below 1e-6 count as lying at infinity and give the unit direction of the whole
// 4-vector, small w included in the norm: (3, 4, 0, 0) gives (0.6, 0.8, 0). All others are divided
// by w: (2, 4, 6, 2) gives (1, 2, 3).
inline std::array<double, 3> cartesian3(HomVec4 v) {
    if (std::fabs(v.w) < 1e-6) {
        const double n = vesk_ref::norm(v);
        if (n < 1e-15) return {0, 0, 0};
        return {v.x / n, v.y / n, v.z / n};
    }
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

// Compares the absolute cosine of the angle between the vectors, so any nonzero scalar multiple,
// negative ones included, is the same point: (1, 0, 0, 0) against (-2, 0, 0, 0) gives 2 / 2 = 1 >
// 1 - tol. Vectors shorter than tol never match, not even each other.
inline bool isSamePoint(HomVec4 a, HomVec4 b, double tol) {
    const double na = vesk_ref::norm(a);
    const double nb = vesk_ref::norm(b);
    if (na < tol || nb < tol) return false;
    const double d = std::fabs(vesk_ref::dot(a, b)) / (na * nb);
    return d > 1.0 - tol;
}

// The angle between the lines through a and b; the absolute dot product keeps it in [0, π/2]. (1,
// 0, 0, 0) and (1, 1, 0, 0) give d = 1/√2 and so π/4. A vector shorter than 1e-15 makes the
// distance 0.
inline double fsDistance(HomVec4 a, HomVec4 b) {
    const double na = vesk_ref::norm(a);
    const double nb = vesk_ref::norm(b);
    if (na < 1e-15 || nb < 1e-15) return 0.0;
    const double d = std::fabs(vesk_ref::dot(a, b)) / (na * nb);
    // Rounding can push the ratio just above 1, where acos would return NaN.
    const double cos_theta = d < 1.0 ? d : 1.0;  // a NaN ratio becomes 1
    return std::acos(cos_theta);
}

// Maps a distance s on a sphere of radius R to cos(s / 2R): s = 0 gives 1, s = πR gives about 0.
inline double wFromDistance(double s_meters, double R_meters) { return std::cos(s_meters / (2.0 * R_meters)); }

// The inverse of wFromDistance, with W clamped to [-1, 1] first: W = 1.2 gives 0 and W = 0 gives
// πR.
inline double sFromW(double W, double R_meters) {
    double c = W < 1.0 ? W : 1.0;  // the bound wins over NaN
    c = c > -1.0 ? c : -1.0;
    return (2.0 * R_meters) * std::acos(c);
}

// --- Matrices ------------------------------------------------------------

constexpr HomVec4 apply(const PGL4& m, HomVec4 v) {
    // Each output row sums its four products from column 0 upward, starting from 0.0; that start
    // turns a row whose products are all -0.0 into +0.0, which the bitwise tests see.
    const double c[4] = {v.x, v.y, v.z, v.w};
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) r[row] = r[row] + vesk_ref::get(m, row, col) * c[col];
    return HomVec4{r[0], r[1], r[2], r[3]};
}

constexpr PGL4 mul(const PGL4& a, const PGL4& b) {
    PGL4 r;
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k) sum = sum + vesk_ref::get(a, row, k) * vesk_ref::get(b, k, col);
            vesk_ref::set(r, row, col, sum);
        }
    return r;
}

constexpr PGL4 transpose(const PGL4& m) {
    PGL4 r;
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 4; ++col) vesk_ref::set(r, row, col, vesk_ref::get(m, col, row));
    return r;
}

// The determinant of the 3×3 matrix left after deleting row r and column c, expanded along its
// first row with no cofactor sign; minor3(I, 0, 0) is 1.
constexpr double minor3(const PGL4& m, std::size_t r, std::size_t c) {
    double s[3][3] = {};
    std::size_t si = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == r) continue;
        std::size_t sj = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j == c) continue;
            s[si][sj] = vesk_ref::get(m, i, j);
            ++sj;
        }
        ++si;
    }
    return (s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0])) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

// Cofactor expansion along row 0: the minors carry no sign, so +, −, +, − are applied when the
// four terms are combined left to right. For the identity, t is {1, 0, 0, 0} and the result is 1.
constexpr double det(const PGL4& m) {
    double t[4] = {};
    for (std::size_t k = 0; k < 4; ++k) t[k] = vesk_ref::get(m, 0, k) * vesk_ref::minor3(m, 0, k);
    return ((t[0] - t[1]) + t[2]) - t[3];
}

inline PGL4 normalizeDet(const PGL4& m) {
    const double d = vesk_ref::det(m);
    if (std::fabs(d) < 1e-15) return m;
    const double det_scale = std::pow(std::fabs(d), -0.25);
    PGL4 result = m;
    for (double& e : result.data) e = det_scale * e;
    return result;
}

// x is the approximate inverse; iterations counts the updates done, 0 when max_iter is 0.
struct InverseRun {
    PGL4 x;
    std::uint32_t iterations;
};

// Three products per iteration, the residual measured after the update.
inline InverseRun inverse(const PGL4& self, double delta, std::uint32_t max_iter) {
    // Newton–Schulz iteration X ← X(2I − MX) on M = self + delta·I, so the result approximates the
    // inverse of the shifted matrix. With self = 2I and delta = 0 the start is I/8, the next X is
    // 7/32·I, and X moves towards I/2.
    const PGL4 I4 = PGL4::identity();
    PGL4 m_reg = self;
    for (std::size_t i = 0; i < 4; ++i) vesk_ref::set(m_reg, i, i, vesk_ref::get(m_reg, i, i) + delta);
    const PGL4 mt = vesk_ref::transpose(m_reg);
    double norm_sq = 0.0;
    // The start value Mᵀ divided by the squared Frobenius norm puts the eigenvalues of M·X0 in (0,
    // 1] for nonsingular M, the range in which the iteration converges.
    for (std::size_t k = 0; k < 16; ++k) norm_sq = norm_sq + m_reg.data[k] * m_reg.data[k];
    PGL4 x = mt;
    for (double& e : x.data) e = e / norm_sq;
    std::uint32_t it = 0;
    while (it < max_iter) {
        ++it;
        const PGL4 mx = vesk_ref::mul(m_reg, x);
        PGL4 two_i_minus_mx;
        for (std::size_t k = 0; k < 16; ++k) two_i_minus_mx.data[k] = (2.0 * I4.data[k]) - mx.data[k];
        x = vesk_ref::mul(x, two_i_minus_mx);
        // The residual is the largest entry of |MX − I| after the update, so the returned count
        // includes the iteration that first brought it below 1e-12.
        const PGL4 residual_check = vesk_ref::mul(m_reg, x);
        double residual = 0.0;
        for (std::size_t k = 0; k < 16; ++k) {
            const double diff = std::fabs(residual_check.data[k] - I4.data[k]);
            if (diff > residual) residual = diff;  // a NaN diff leaves it
        }
        if (residual < 1e-12) break;
    }
    return {x, it};
}

inline PGL4 computeResonance(const PGL4& a) {
    const PGL4 at = vesk_ref::transpose(a);
    PGL4 r;
    for (std::size_t i = 0; i < 16; ++i) r.data[i] = a.data[i] - at.data[i];
    return r;
}

// I − Jᵀ(JJᵀ + δI)⁻¹J using eight iterations of inverse(); since inverse() adds δ to the diagonal
// once more, the matrix it iterates on is JJᵀ + 2δI. Its iteration count is dropped.
inline PGL4 computeProjector(const PGL4& jc, double delta) {
    const PGL4 I4 = PGL4::identity();
    const PGL4 jct = vesk_ref::transpose(jc);
    PGL4 jjt = vesk_ref::mul(jc, jct);
    for (std::size_t i = 0; i < 4; ++i) vesk_ref::set(jjt, i, i, vesk_ref::get(jjt, i, i) + delta);
    const PGL4 jjt_inv = vesk_ref::inverse(jjt, delta, 8).x;
    const PGL4 middle = vesk_ref::mul(jct, jjt_inv);
    const PGL4 projector_part = vesk_ref::mul(middle, jc);
    PGL4 pi_lambda = I4;
    for (std::size_t i = 0; i < 16; ++i) pi_lambda.data[i] = pi_lambda.data[i] - projector_part.data[i];
    return pi_lambda;
}

inline PGL4 deformedTensorProduct(const PGL4& x, const PGL4& y, double epsilon) {
    PGL4 result = vesk_ref::mul(x, y);
    for (std::size_t i = 0; i < 16; ++i) result.data[i] = result.data[i] + ((epsilon * x.data[i]) * y.data[i]);
    return result;
}

// --- Four-lane floats ----------------------------------------------------

inline float simdDot4(F32x4 a, F32x4 b) {
    const float m0 = a[0] * b[0], m1 = a[1] * b[1], m2 = a[2] * b[2], m3 = a[3] * b[3];
    return ((m0 + m1) + m2) + m3;
}

// Divides every lane, the fourth included, by the length over all four lanes; a squared length
// below 1e-15f returns (0, 0, 0, 1).
inline F32x4 simdNormalize3(F32x4 v) {
    const float d = vesk_ref::simdDot4(v, v);
    if (d < 1e-15f) return F32x4{0, 0, 0, 1};
    const float len = std::sqrt(d);
    return F32x4{v[0] / len, v[1] / len, v[2] / len, v[3] / len};
}

// For positive finite x: the bit-level start value, then three Newton steps.
inline double cordicInvSqrt(double x) {
    double y = std::bit_cast<double>(0x5FE6EB50C7B537A9ull - (std::bit_cast<std::uint64_t>(x) >> 1));
    const double half_x = 0.5 * x;
    // Each step is Newton's method for 1/y² = x, written y(1.5 − ½x·y²), which roughly doubles the
    // correct digits; for x = 4 it converges to 0.5.
    for (int step = 0; step < 3; ++step) y = y * (1.5 - ((half_x * y) * y));
    return y;
}

// --- Geodesics -----------------------------------------------------------

inline HomVec4 geodesicExact(HomVec4 p, HomVec4 v, double t) {
    // p cos t + v sin t: t = 0 gives p and t = π/2 gives v; with p and v of unit length and
    // orthogonal, the curve stays on the unit sphere at unit speed.
    const double ct = std::cos(t);
    const double st = std::sin(t);
    return HomVec4{(ct * p.x) + (st * v.x), (ct * p.y) + (st * v.y), (ct * p.z) + (st * v.z),
                   (ct * p.w) + (st * v.w)};
}

// For a velocity of any length, the angle is speed·t and the direction v/speed, applied by
// multiplying with 1/speed. p = (1, 0, 0, 0), v = (0, 2, 0, 0), t = π/4 give angle π/2 and about
// (0, 1, 0, 0). A speed below 1e-15 returns p.
inline HomVec4 geodesicScaled(HomVec4 p, HomVec4 v, double t) {
    const double speed = vesk_ref::norm(v);
    if (speed < 1e-15) return p;
    const double st = speed * t;
    const double ct = std::cos(st);
    const double sn = std::sin(st);
    const double inv_speed = 1.0 / speed;
    return HomVec4{(ct * p.x) + ((sn * v.x) * inv_speed), (ct * p.y) + ((sn * v.y) * inv_speed),
                   (ct * p.z) + ((sn * v.z) * inv_speed), (ct * p.w) + ((sn * v.w) * inv_speed)};
}

inline double fsDistanceAlongGeodesic(double t) {
    const double reduced = std::fmod(std::fabs(t), pi);
    const double other = pi - reduced;
    return other < reduced ? other : reduced;
}

// Picks the coordinate of smallest magnitude (ties go to w, then x, then y) and removes from that
// basis vector its part along p, which is orthogonal to p when p has unit length. For p = (1, 0,
// 0, 0), k = 3 and the result is (0, 0, 0, 1).
inline HomVec4 orthogonalVelocity(HomVec4 p) {
    const double aw = std::fabs(p.w), ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
    const double c[4] = {p.x, p.y, p.z, p.w};
    std::size_t k;  // index into c
    if (aw <= ax && aw <= ay && aw <= az)
        k = 3;
    else if (ax <= ay && ax <= az)
        k = 0;
    else if (ay <= az)
        k = 1;
    else
        k = 2;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) v[i] = i == k ? 1.0 - c[k] * c[k] : (-c[k]) * c[i];
    return vesk_ref::normalize(HomVec4{v[0], v[1], v[2], v[3]});
}

// The parts of w along p and v are rotated by t in the plane they span, and the rest of w is kept;
// with p and v orthonormal this follows geodesicExact. At t = 0 the pieces add back to w up to
// rounding.
inline HomVec4 parallelTransport(HomVec4 p, HomVec4 v, HomVec4 w, double t) {
    const double ct = std::cos(t);
    const double st = std::sin(t);
    const double wp = vesk_ref::dot(w, p);
    const double wv = vesk_ref::dot(w, v);
    const double pc[4] = {p.x, p.y, p.z, p.w}, vc[4] = {v.x, v.y, v.z, v.w}, wc[4] = {w.x, w.y, w.z, w.w};
    double r[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const double parallel = ((wp * ct - wv * st) * pc[i]) + ((wp * st + wv * ct) * vc[i]);
        const double perp = (wc[i] - wp * pc[i]) - wv * vc[i];
        r[i] = parallel + perp;
    }
    return HomVec4{r[0], r[1], r[2], r[3]};
}

// The tangent at p pointing towards q with length d: (q − cos d·p) scaled by d / sin d. p = (1, 0,
// 0, 0), q = (0, 1, 0, 0) give d = π/2 and about (0, π/2, 0, 0). Coincident points or sin d below
// 1e-15 give the zero vector.
inline HomVec4 logMap(HomVec4 p, HomVec4 q) {
    const double d = vesk_ref::fsDistance(p, q);
    if (d < 1e-15) return HomVec4{0, 0, 0, 0};
    const double cos_d = std::cos(d);
    const double sin_d = std::sin(d);
    if (std::fabs(sin_d) < 1e-15) return HomVec4{0, 0, 0, 0};
    const double scale = d / sin_d;
    return HomVec4{scale * (q.x - cos_d * p.x), scale * (q.y - cos_d * p.y), scale * (q.z - cos_d * p.z),
                   scale * (q.w - cos_d * p.w)};
}

// --- Phase-space state and RK4 ------------------------------------------

constexpr GeodesicState addState(const GeodesicState& a, const GeodesicState& b) {
    GeodesicState r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.q[i] = a.q[i] + b.q[i];
        r.v[i] = a.v[i] + b.v[i];
    }
    return r;
}

constexpr GeodesicState scaleState(const GeodesicState& s, double k) {
    GeodesicState r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.q[i] = k * s.q[i];
        r.v[i] = k * s.v[i];
    }
    return r;
}

// The geodesic equation on the unit sphere, q' = v and v' = −|v|² q, with the time unused. q = (1,
// 0, 0, 0), v = (0, 2, 0, 0) give (0, 2, 0, 0) and (−4, −0, −0, −0): the zeros are negative
// because −4 multiplies +0.
constexpr GeodesicState freeGeodesicRhs(double /*t*/, const GeodesicState& s) {
    const double speed_sq = ((s.v[0] * s.v[0] + s.v[1] * s.v[1]) + s.v[2] * s.v[2]) + s.v[3] * s.v[3];
    GeodesicState d;
    for (std::size_t i = 0; i < 4; ++i) {
        d.q[i] = s.v[i];
        d.v[i] = (-speed_sq) * s.q[i];
    }
    return d;
}

template <class F>
GeodesicState rk4Step(F f, double t, const GeodesicState& y, double h) {
    const GeodesicState k1 = f(t, y);
    const GeodesicState k2 = f(t + 0.5 * h, vesk_ref::addState(y, vesk_ref::scaleState(k1, 0.5 * h)));
    const GeodesicState k3 = f(t + 0.5 * h, vesk_ref::addState(y, vesk_ref::scaleState(k2, 0.5 * h)));
    const GeodesicState k4 = f(t + h, vesk_ref::addState(y, vesk_ref::scaleState(k3, h)));
    // The weights 1, 2, 2, 1 are combined as (k1 + 2k2) + (2k3 + k4) and only then scaled by h/6,
    // a grouping the bitwise comparisons depend on.
    const GeodesicState combined = vesk_ref::addState(vesk_ref::addState(k1, vesk_ref::scaleState(k2, 2.0)),
                                                      vesk_ref::addState(vesk_ref::scaleState(k3, 2.0), k4));
    return vesk_ref::addState(y, vesk_ref::scaleState(combined, h / 6.0));
}

template <class F>
std::vector<GeodesicState> rk4Integrate(F f, double t0, double t1, const GeodesicState& y0, std::uint32_t n_steps) {
    // Holds n_steps + 1 states, y0 first; the count is widened to std::size_t before the + 1.
    std::vector<GeodesicState> out(std::size_t{n_steps} + 1);
    // With n_steps = 0 this is infinite or NaN, but the loop never runs and only y0 is returned.
    const double h = (t1 - t0) / static_cast<double>(n_steps);
    out[0] = y0;
    double t = t0;
    for (std::size_t i = 1; i <= n_steps; ++i) {
        out[i] = vesk_ref::rk4Step(f, t, out[i - 1], h);
        // Time advances by repeated addition rather than t0 + i·h, so rounding accumulates: three
        // steps of 0.1 reach 0.30000000000000004.
        t = t + h;
    }
    return out;
}

// Scales q to unit length and removes from v its component along the new q, without rescaling v: q
// = (2, 0, 0, 0), v = (3, 4, 0, 0) give (1, 0, 0, 0) and (0, 4, 0, 0). A q shorter than 1e-15
// returns the state untouched.
inline GeodesicState renormalizeOnS3(const GeodesicState& state) {
    const HomVec4 q{state.q[0], state.q[1], state.q[2], state.q[3]};
    const double n = vesk_ref::norm(q);
    if (n < 1e-15) return state;
    const HomVec4 qn{q.x / n, q.y / n, q.z / n, q.w / n};
    const HomVec4 v{state.v[0], state.v[1], state.v[2], state.v[3]};
    const double vn = vesk_ref::dot(v, qn);
    return GeodesicState{{qn.x, qn.y, qn.z, qn.w},
                         {v.x - vn * qn.x, v.y - vn * qn.y, v.z - vn * qn.z, v.w - vn * qn.w}};
}

}  // namespace vesk_ref
