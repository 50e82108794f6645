// What a consumer of vesk gets: C++23 raised from its own C++20, the
// exactness contract, and none of vesk's warnings or library assertions.
#include <cstdio>

#include "vesk_geodesic/vesk_geodesic.hpp"
#include "vesk_kernel/vesk_kernel.hpp"

#ifdef _GLIBCXX_ASSERTIONS
#error "vesk's _GLIBCXX_ASSERTIONS reached a consumer's file"
#endif

static_assert(__cplusplus > 202002L, "linking vesk raises the target to C++23");

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

// Under vesk's -Wconversion with -Werror this would not compile.
float narrowed(double d) {
    float f = d;
    return f;
}

}  // namespace

int main() {
    expect(narrowed(0.5) == 0.5f, "a double narrowed to a float");
    // x*y + z with z the negated rounded product is exactly zero; contracted
    // into fma(x, y, z) it is the product's rounding error instead.
    volatile double a = 0.1, b = 10.0 / 3.0, c = -(0.1 * (10.0 / 3.0));
    const double x = a, y = b, z = c;
    expect(x * y + z == 0.0, "a product plus its negation is zero (no contraction)");
    const vesk_kernel::HomVec4 p = vesk_kernel::HomVec4::init(1, 0, 0, 0);
    expect(vesk_kernel::fsDistance(p, p) == 0.0, "a point's distance to itself");
    return failures == 0 ? 0 : 1;
}
