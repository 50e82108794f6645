// Float formatting of reports and the tolerance comparison.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vesk_platform/check.hpp"

namespace {

using vesk_platform::formatFloat;

TEST(FormatFloat, ShortestScientific) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {5838.4, "5.8384e3"}, {1.0, "1e0"},   {0.6, "6e-1"},     {1e-10, "1e-10"}, {-0.0, "-0e0"},
        {0.0, "0e0"},         {inf, "inf"},   {-inf, "-inf"},    {1e300, "1e300"}, {-2.5e-7, "-2.5e-7"},
        {0.1 + 0.2, "3.0000000000000004e-1"}, {5e-324, "5e-324"},
    };
    // Digits are the shortest that read back to the same double, and the exponent has no plus sign
    // or leading zeros. 0.1 + 0.2 needs seventeen digits.
    for (const auto& c : cases) EXPECT_EQ(formatFloat(c.value), c.text) << c.text;
    EXPECT_EQ(formatFloat(std::nan("")), "nan");
    // A NaN's sign is not printed.
    EXPECT_EQ(formatFloat(-std::nan("")), "nan");
}

TEST(FormatFloat, FloatPrintsAsShortestFloat) {
    // A float is printed with the shortest digits for float, not those of its widened double
    // value.
    EXPECT_EQ(formatFloat(1e-5f), "1e-5");
    EXPECT_EQ(formatFloat(0.6f), "6e-1");
    EXPECT_EQ(formatFloat(1.0f), "1e0");
}

}  // namespace
