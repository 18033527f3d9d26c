#include "locator/extended.h"

#include <gtest/gtest.h>

#include <cmath>

namespace locator {
namespace {

// |got - expected| in units of |expected|.
double relative_error(DoubleDouble got, DoubleDouble expected)
{
    const DoubleDouble error = got - expected;
    return std::fabs(error.hi) / std::fabs(expected.hi);
}

constexpr double tolerance = 0x1p-100; // long double carries 2^-64

// The expected values are the exact results rounded to a double plus a double.
TEST(DoubleDouble, SineAndCosineNearlyToTheLastBit)
{
    struct Case {
        double x;
        DoubleDouble sin;
        DoubleDouble cos;
    };
    const Case cases[] = {
        {0x1p-30, {0x1.0000000000000p-30, -0x1.5555555555555p-93}, {0x1.0000000000000p+0, -0x1.0000000000000p-61}},
        {0.5, {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d50p-1, -0x1.892111312e828p-55}},
        // pi/4 as a double: the longest reduced argument the series meets.
        {0x1.921fb54442d18p-1,
         {0x1.6a09e667f3bccp-1, 0x1.7a7fb8d4bd43fp-55},
         {0x1.6a09e667f3bcdp-1, -0x1.ec4c7696139d5p-56}},
        {1.0, {0x1.aed548f090ceep-1, 0x1.06374f484e288p-59}, {0x1.14a280fb5068cp-1, -0x1.b71edcc9344bcp-55}},
        // pi/2 and pi as doubles: the cosine and the sine are what the double misses of them.
        {0x1.921fb54442d18p+0,
         {0x1.0000000000000p+0, -0x1.377ce858a5d48p-109},
         {0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110}},
        {0x1.921fb54442d18p+1,
         {0x1.1a62633145c07p-53, -0x1.f1976b7ed8fbdp-109},
         {-0x1.0000000000000p+0, 0x1.377ce858a5d48p-107}},
        {-2.5, {-0x1.326af0dcfcab1p-1, 0x1.fd42734161659p-55}, {-0x1.9a2f7ef858b7dp-1, -0x1.587cfaa17e973p-56}},
        {6.0, {-0x1.1e1f18ab0a2c0p-2, -0x1.d31220a227a51p-57}, {0x1.eb9b7097822f5p-1, 0x1.eba78f38003a5p-55}},
    };
    for (const auto& c : cases) {
        EXPECT_LT(relative_error(sin(DoubleDouble(c.x)), c.sin), tolerance) << c.x;
        EXPECT_LT(relative_error(cos(DoubleDouble(c.x)), c.cos), tolerance) << c.x;
    }
    EXPECT_EQ(0.0, sin(DoubleDouble(0.0)).hi);
    EXPECT_EQ(1.0, cos(DoubleDouble(0.0)).hi);
    EXPECT_EQ(0.0, cos(DoubleDouble(0.0)).lo);
}

TEST(DoubleDouble, ArcCosineNearlyToTheLastBit)
{
    struct Case {
        double x;
        DoubleDouble acos;
    };
    const Case cases[] = {
        // Next to -1 and 1, where the slope is steepest.
        {-0x1.fffffffffffffp-1, {0x1.921fb52442d18p+1, 0x1.1a62632bf06b2p-53}},
        {-0.5, {0x1.0c152382d7366p+1, -0x1.ee6913347c2a6p-53}},
        {0.0, {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54}},
        {0.3, {0x1.441f5ecbeef59p+0, -0x1.66ef114e58d51p-54}},
        {0.5, {0x1.0c152382d7366p+0, -0x1.ee6913347c2a6p-54}},
        {0.7, {0x1.973e83f5d5c9bp-1, 0x1.f743e968a0f60p-56}},
        {0x1.fffffffffffffp-1, {0x1.0000000000000p-26, 0x1.5555555555555p-83}},
    };
    for (const auto& c : cases) {
        EXPECT_LT(relative_error(acos(DoubleDouble(c.x)), c.acos), tolerance) << c.x;
    }
}

} // namespace
} // namespace locator
