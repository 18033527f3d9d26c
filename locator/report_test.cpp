/*
 * Tests the report's helpers one by one at their limits, then the whole report for equal places.
 * Exact comparison is used where a result is a constant or exact in binary, and a tolerant one
 * where an arc cosine is really computed. Printed lines are collected in a string sink and
 * compared whole, including the carriage return that the sink's text has before each line feed.
 */
#include "locator/report.h"

#include "platform/text_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace locator {
namespace {

// Must be the same literal as in the code under test, because the results for -1 and below are
// compared exactly.
constexpr double pi = 3.141592653589793;

TEST(AcosGuarded, NeverFailsOutsideMinusOneToOne)
{
    EXPECT_EQ(0.0, acos_guarded(1.0));
    EXPECT_EQ(0.0, acos_guarded(1.0000000001));
    EXPECT_EQ(0.0, acos_guarded(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(0.0, acos_guarded(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(pi, acos_guarded(-1.0));
    EXPECT_EQ(pi, acos_guarded(-3.0));
    EXPECT_EQ(pi, acos_guarded(-std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(pi / 2, acos_guarded(0.0));
    EXPECT_DOUBLE_EQ(pi / 3, acos_guarded(0.5));
    // This is the largest double below 1. It has to go through the real arc cosine and stay above
    // 0, since a 0 makes the report treat two places as one.
    EXPECT_GT(acos_guarded(0.9999999999999999), 0.0);
}

TEST(NormalizeCourse, BringsIntoZeroToBelow360)
{
    struct Case {
        double in;
        double out;
    };
    // The fractions are halves and quarters, so adding or subtracting 360 leaves no rounding error
    // and exact comparison is sound.
    const Case cases[] = {
        {0.0, 0.0}, {359.5, 359.5}, {360.0, 0.0}, {725.0, 5.0}, {-0.5, 359.5}, {-360.0, 0.0}, {-720.25, 359.75},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, normalize_course(c.in)) << c.in;
    }
}

TEST(CompassName, AValueOnABoundBelongsToTheSectorBelow)
{
    struct Case {
        double course;
        const char* name;
    };
    // 191.2500001 would round to 191.25 in single precision and fall into South, so this row
    // requires the comparison to be made in double. Negative values and one that is not a number
    // stop at the first sector.
    const Case cases[] = {
        {0.0, "North"},
        {11.25, "North"},
        {11.26, "North-North-East"},
        {33.75, "North-North-East"},
        {45.0, "North-East"},
        {78.75, "East-North-East"},
        {90.0, "East"},
        {123.75, "East-South-East"},
        {146.25, "South-East"},
        {168.75, "South-South-East"},
        {180.0, "South"},
        {191.25, "South"},
        {191.2500001, "South-South-West"},
        {236.25, "South-West"},
        {258.75, "West-South-West"},
        {270.0, "West"},
        {303.75, "West-North-West"},
        {326.25, "North-West"},
        {348.75, "North-North-West"},
        {350.0, "North"},
        {359.99, "North"},
        {371.25, "North"},
        {371.26, "???"},
        {-5.0, "North"},
        {std::numeric_limits<double>::quiet_NaN(), "North"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.name, compass_name(c.course)) << c.course;
    }
}

TEST(PlaceLine, PadsWithBlanksAndNamesTheSides)
{
    struct Case {
        Position place;
        const char* line;
    };
    const Case cases[] = {
        {{-28950, 172875}, "L:  8  2' 30\" East   48  1' 15\" North  -->  JN48AA = EI71f\r\n"},
        {{0, 0}, "L:  0  0'  0\" West    0  0'  0\" North  -->  JJ00AA = AM71f\r\n"},
        {{647999, -323999}, "L:179 59' 59\" West   89 59' 59\" South  -->  AA00AA = OA71f\r\n"},
        {{-647999, 1}, "L:179 59' 59\" East    0  0'  1\" North  -->  RJ90XA = LM80d\r\n"},
    };
    for (const auto& c : cases) {
        // A new sink for each row, so that its text holds just the one line.
        platform::StringSink out;
        print_place_line(out, "L:", c.place);
        EXPECT_EQ(c.line, out.text);
    }
}

// Sums of sines and cosines for two equal places must come out exactly 1, so that the
// one-line report appears; in double precision about one place in five fails that.
TEST(Report, EqualPlacesGiveTheOneLineReport)
{
    // The steps are no multiples of 60, so the grid of 130 by 130 places varies in seconds as well
    // as in degrees and minutes.
    for (std::int32_t lon = -647999; lon <= 647999; lon += 9973) {
        for (std::int32_t lat = -323999; lat <= 323999; lat += 4999) {
            const Position place{lon, lat};
            platform::StringSink out;
            // The last member does not matter here, because the one-line report returns before it
            // is read.
            print_report(out, Places{place, place, false});
            platform::StringSink line;
            print_place_line(line, "qth:  ", place);
            ASSERT_EQ(line.text, out.text) << lon << ' ' << lat;
        }
    }
}

} // namespace
} // namespace locator
