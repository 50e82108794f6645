// GCC 12, moving and storing by pieces wider than 128 bits (AVX-512 enabled,
// or AVX tuned for an AVX-512 processor), stores a by-value vector built from
// constants as a broadcast of its first value. The build passes the options
// that avoid it; where they are missing, this fails.
#include <gtest/gtest.h>

#include "vesk_kernel/hom_vec4.hpp"

namespace vesk_test {

// Returns v; in by_value.cpp, so the call is never inlined or folded.
[[gnu::noinline]] vesk_kernel::HomVec4 passedByValue(vesk_kernel::HomVec4 v);

}  // namespace vesk_test

namespace {

using vesk_kernel::HomVec4;
using vesk_test::passedByValue;

// Against plain doubles, one component at a time: a whole expected vector
// built from constants would go through the same faulty store.
void expectComponents(HomVec4 v, double x, double y, double z, double w) {
    EXPECT_EQ(v.x, x) << "x";
    EXPECT_EQ(v.y, y) << "y";
    EXPECT_EQ(v.z, z) << "z";
    EXPECT_EQ(v.w, w) << "w";
}

TEST(Gcc12WideStores, ConstantHomVec4PassedByValueArrivesWhole) {
    expectComponents(passedByValue(HomVec4::init(1, 1, 0, 0)), 1, 1, 0, 0);
    expectComponents(passedByValue(HomVec4::init(2, 2, 2, 0)), 2, 2, 2, 0);
}

}  // namespace
