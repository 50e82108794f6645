// Built by the test suite with one of the matrices below chosen by
// -DVESK_MATRIX=name: the regular one must compile, every other must fail
// with the singular-matrix diagnostic. The matrices not chosen stay unused.
#include <limits>

#include "vesk_kernel/vesk_kernel.hpp"

namespace {

using vesk_kernel::RowMajor4;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

[[maybe_unused]] constexpr RowMajor4 regular = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}};
[[maybe_unused]] constexpr RowMajor4 zero_det = {{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
[[maybe_unused]] constexpr RowMajor4 tiny_det = {{{1e-16, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
[[maybe_unused]] constexpr RowMajor4 infinite_entry = {{{1, 0, 0, inf}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
[[maybe_unused]] constexpr RowMajor4 huge_entry = {{{1e300, 0, 0, 0}, {0, 1e300, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
[[maybe_unused]] constexpr RowMajor4 nan_entry = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, nan, 0, 1}}};

}  // namespace

int main() {
    constexpr vesk_kernel::PGL4 m = vesk_kernel::pglFromHomogeneous<VESK_MATRIX>();
    return m.get(0, 0) == 2.0 ? 0 : 1;
}
