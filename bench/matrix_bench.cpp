// PGL4 apply, mul, transpose, det and inverse against Eigen::Matrix4d and
// glm::dmat4; the inverse against the same Newton-Schulz iteration written
// with Eigen, with Eigen's and glm's own inverses for information.
#include <Eigen/Dense>
#include <glm/glm.hpp>

#include <cstring>
#include <vector>

#include "bench_util.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using vesk_bench::kMatrices;
using vesk_bench::timeOver;
using vesk_kernel::HomVec4;
using vesk_kernel::PGL4;

// One set of matrices in each library's type. All three store column by
// column, so the sixteen values copy over in order.
struct MatrixSet {
    // Three parallel vectors: index i holds the same sixteen values as a PGL4, an Eigen matrix and
    // a glm matrix, so every benchmark of one operation reads identical matrices.
    std::vector<PGL4> m;
    std::vector<Eigen::Matrix4d> em;
    std::vector<glm::dmat4> gm;

    // Reads sixteen doubles from d in column order and appends one copy to each of the three
    // vectors; d must point at sixteen readable values.
    void add(const double* d) {
        PGL4 p;
        std::memcpy(p.data.data(), d, sizeof p.data);
        m.push_back(p);
        // Eigen::Map views d as a column-major 4x4, which is Eigen's default storage, and the
        // Matrix4d is built from that view.
        em.emplace_back(Eigen::Map<const Eigen::Matrix4d>(d));
        glm::dmat4 g;
        // A glm::dmat4 keeps its four columns back to back, so copying sixteen doubles from the
        // first element fills it column by column.
        std::memcpy(&g[0][0], d, 16 * sizeof(double));
        gm.push_back(g);
    }
};

// a and b hold random matrices with entries in [-1, 1); wellConditioned is derived from a's
// entries and feeds only the inverse benchmarks; v, ev and gv hold one vector per matrix for
// apply.
struct Inputs {
    MatrixSet a, b, wellConditioned;
    std::vector<HomVec4> v;
    std::vector<Eigen::Vector4d> ev;
    std::vector<glm::dvec4> gv;

    Inputs() {
        const auto ra = vesk_bench::randomDoubles(16 * kMatrices, -1.0, 1.0, 11);
        const auto rb = vesk_bench::randomDoubles(16 * kMatrices, -1.0, 1.0, 12);
        const auto rv = vesk_bench::randomDoubles(4 * kMatrices, -1.0, 1.0, 13);
        const auto diag = vesk_bench::randomDoubles(4 * kMatrices, 2.0, 4.0, 14);
        for (std::size_t i = 0; i < kMatrices; ++i) {
            a.add(&ra[16 * i]);
            b.add(&rb[16 * i]);
            // Diagonally dominant: diagonal in [2, 4), off-diagonal entries
            // within 0.25, so Newton-Schulz meets 1e-12 in about ten steps.
            double w[16];
            // The off-diagonal entries are a's own entries scaled by 0.25, so each lies in [-0.25,
            // 0.25); the next line overwrites the diagonal ones.
            for (std::size_t k = 0; k < 16; ++k) w[k] = 0.25 * ra[16 * i + k];
            // In column order the element at row r and column c sits at 4c + r, so the diagonal is
            // at 5d: indices 0, 5, 10 and 15.
            for (std::size_t d = 0; d < 4; ++d) w[5 * d] = diag[4 * i + d];
            wellConditioned.add(w);
            const double* p = &rv[4 * i];
            v.push_back(HomVec4::init(p[0], p[1], p[2], p[3]));
            ev.emplace_back(p[0], p[1], p[2], p[3]);
            gv.emplace_back(p[0], p[1], p[2], p[3]);
        }
    }
};

// Built once, on the first call, as a function-local static. Each benchmark calls in() before
// timeOver, so the random generation stays outside the timed loop, and every benchmark in this
// file shares one set.
const Inputs& in() {
    static const Inputs inputs;
    return inputs;
}

// PGL4::inverse's iteration in Eigen's own idiom: regularise, start from
// m^T / |m|_F^2, X <- X (2I - m X), stop when max |m X - I| < 1e-12.
Eigen::Matrix4d eigenNewtonSchulz(const Eigen::Matrix4d& m, double delta, unsigned max_iter) {
    const Eigen::Matrix4d I = Eigen::Matrix4d::Identity();
    const Eigen::Matrix4d m_reg = m + delta * I;
    // squaredNorm is the squared Frobenius norm, so the start is m_reg^T / |m_reg|_F^2; for m_reg
    // = 2I this gives 2I / 16 = I/8.
    Eigen::Matrix4d x = m_reg.transpose() / m_reg.squaredNorm();
    for (unsigned iter = 0; iter < max_iter; ++iter) {
        x = x * (2.0 * I - m_reg * x);
        // The residual costs one more product per step. If it never drops below 1e-12, the loop
        // stops after max_iter steps and returns the last x as it stands.
        const double residual = (m_reg * x - I).cwiseAbs().maxCoeff();
        if (residual < 1e-12) break;
    }
    return x;
}

void applyVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.m.data()[i].apply(d.v.data()[i]); });
}
void applyEigen(benchmark::State& s) {
    const Inputs& d = in();
    // The explicit return type makes the product evaluate into a Matrix inside the lambda. Without
    // it the lambda would return an unevaluated Eigen product expression, and DoNotOptimize would
    // hold that instead of the result.
    timeOver(s, kMatrices, [&](std::size_t i) -> Eigen::Vector4d { return d.a.em.data()[i] * d.ev.data()[i]; });
}
void applyGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.gm.data()[i] * d.gv.data()[i]; });
}

void mulVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.m.data()[i].mul(d.b.m.data()[i]); });
}
void mulEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) -> Eigen::Matrix4d { return d.a.em.data()[i] * d.b.em.data()[i]; });
}
void mulGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.gm.data()[i] * d.b.gm.data()[i]; });
}

void transposeVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.m.data()[i].transpose(); });
}
void transposeEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) -> Eigen::Matrix4d { return d.a.em.data()[i].transpose(); });
}
void transposeGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return glm::transpose(d.a.gm.data()[i]); });
}

void detVesk(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.m.data()[i].det(); });
}
void detEigen(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return d.a.em.data()[i].determinant(); });
}
void detGlm(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return glm::determinant(d.a.gm.data()[i]); });
}

void inverseVesk(benchmark::State& s) {
    const Inputs& d = in();
    // The same 1e-10 and 15 that eigenNewtonSchulz receives below, on the same diagonally dominant
    // inputs.
    timeOver(s, kMatrices, [&](std::size_t i) { return d.wellConditioned.m.data()[i].inverse(1e-10, 15); });
}
void inverseEigenNewtonSchulz(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return eigenNewtonSchulz(d.wellConditioned.em.data()[i], 1e-10, 15); });
}
void inverseEigenOwn(benchmark::State& s) {
    const Inputs& d = in();
    // Eigen's own fixed-size 4x4 inverse on the same inputs; it runs no regularised iteration, so
    // it is reported under inverse-closed-form rather than inverse.
    timeOver(s, kMatrices, [&](std::size_t i) -> Eigen::Matrix4d { return d.wellConditioned.em.data()[i].inverse(); });
}
void inverseGlmOwn(benchmark::State& s) {
    const Inputs& d = in();
    timeOver(s, kMatrices, [&](std::size_t i) { return glm::inverse(d.wellConditioned.gm.data()[i]); });
}

}  // namespace

// Names read operation/library, so the results for one operation sort together in the output.
BENCHMARK(applyVesk)->Name("apply/vesk");
BENCHMARK(applyEigen)->Name("apply/eigen");
BENCHMARK(applyGlm)->Name("apply/glm");
BENCHMARK(mulVesk)->Name("mul/vesk");
BENCHMARK(mulEigen)->Name("mul/eigen");
BENCHMARK(mulGlm)->Name("mul/glm");
BENCHMARK(transposeVesk)->Name("transpose/vesk");
BENCHMARK(transposeEigen)->Name("transpose/eigen");
BENCHMARK(transposeGlm)->Name("transpose/glm");
BENCHMARK(detVesk)->Name("det/vesk");
BENCHMARK(detEigen)->Name("det/eigen");
BENCHMARK(detGlm)->Name("det/glm");
BENCHMARK(inverseVesk)->Name("inverse/vesk");
BENCHMARK(inverseEigenNewtonSchulz)->Name("inverse/eigen-newton-schulz");
BENCHMARK(inverseEigenOwn)->Name("inverse-closed-form/eigen");
BENCHMARK(inverseGlmOwn)->Name("inverse-closed-form/glm");
