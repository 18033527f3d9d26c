/*
 * Checks the Maidenhead and QRA conversions in both directions against fixed tables, then chains
 * decoding and encoding to show that a code survives the round trip. Longitudes count west as
 * positive, so the eastern places carry negative values. A QRA code names many cells over the
 * globe, so its decoding cases also pass a home position, and the wrapping that picks the nearest
 * repeat is tested by itself at the end.
 */
#include "locator/position.h"

#include <gtest/gtest.h>

namespace locator {
namespace {

TEST(Locator6, DecodesToTheCentreOfTheSubSquare)
{
    struct Case {
        const char* text;
        Position place;
    };
    // JN48KP spans 8 degrees 50 to 55 minutes east, so its centre is 8 degrees 52 minutes 30
    // seconds, which is 31950 seconds and stored as -31950.
    const Case cases[] = {
        {"jn48kp", {-31950, 175125}}, {"JN48KP", {-31950, 175125}},  {"Jn48Kp", {-31950, 175125}},
        {"jn48aa", {-28950, 172875}}, {"AA00AA", {647850, -323925}}, {"RR99XX", {-647850, 323925}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.place, position_from_locator6(c.text)) << c.text;
    }
}

TEST(Locator5, DecodesToTheCellCentreNearTheHomePosition)
{
    struct Case {
        const char* text;
        Position home;
        Position place;
    };
    // ZM80d shows the longitude wrap: -187080 is more than half a period (93600) from home 0, so
    // one period of 187200 is added and 120 results.
    const Case cases[] = {
        // 48 degrees North lies more than 13 degrees from the home latitude 0: two periods south.
        {"EI25E", {0, 0}, {-32040, 175125 - 2 * locator5_lat_period}},
        {"ei25e", {-31950, 175125}, {-32040, 175125}},
        {"ei25e", {0, 128325}, {-32040, 175125}}, // home latitude 13 degrees south of the cell
        {"ZZ80d", {0, 0}, {120, -46725}},
        {"zz80d", {0, 0}, {120, -46725}},
        {"AM71f", {0, 0}, {-120, 75}},
        {"ZM80d", {0, 0}, {-187080 + locator5_lon_period, 75}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.place, position_from_locator5(c.text, c.home)) << c.text;
    }
}

TEST(Locators, EncodeBothForms)
{
    struct Case {
        Position place;
        const char* locator6;
        const char* locator5;
    };
    // The row at latitude -12075 lies exactly two QRA latitude periods south of 175125, so it gets
    // EI25e again, while its Maidenhead locator differs.
    const Case cases[] = {
        {{-31950, 175125}, "JN48KP", "EI25e"},
        {{-28950, 172875}, "JN48AA", "EI71f"},
        {{647850, -323925}, "AA00AA", "OA71f"},
        {{-647850, 323925}, "RR99XX", "LX10b"},
        {{0, 0}, "JJ00AA", "AM71f"},
        {{1, 0}, "IJ90XA", "ZM80d"},
        {{0, -1}, "JI09AX", "AL01h"},
        {{-32040, -12075}, "JI46KP", "EI25e"},
        {{120, -46725}, "IH97XA", "ZZ80d"},
        {{647999, 323999}, "AR09AX", "OX01h"},
        {{-647999, -323999}, "RA90XA", "LA80d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.locator6, locator6_from_position(c.place)) << c.locator6;
        EXPECT_EQ(c.locator5, locator5_from_position(c.place)) << c.locator5;
    }
}

TEST(Locators, DecodedCodesEncodeBackWhateverTheHome)
{
    const Position homes[] = {{0, 0}, {-31950, 175125}, {647999, -323999}, {-500000, 300000}};
    for (const char* text : {"EI25e", "ZZ80d", "AA01h", "MX47j", "ZA10b"}) {
        for (const auto& home : homes) {
            const auto place = position_from_locator5(text, home);
            // The assertion leaves the test when decoding fails, because the optional is
            // dereferenced right after it.
            ASSERT_TRUE(place) << text;
            EXPECT_EQ(text, locator5_from_position(*place)) << text;
        }
    }
    for (const char* text : {"JN48KP", "AA00AA", "RR99XX", "IJ90XA", "JI09AX"}) {
        const auto place = position_from_locator6(text);
        ASSERT_TRUE(place) << text;
        EXPECT_EQ(text, locator6_from_position(*place)) << text;
    }
}

TEST(Locators, RejectsMalformedCodes)
{
    for (const char* text : {"JS48KP", "JN48KY", "JN4XKP", "SA00AA", "J@48KP", "JN48K[", "JN48KPX", "JN48K", ""}) {
        EXPECT_FALSE(position_from_locator6(text)) << text;
    }
    // The numbers run from 01 to 80, so 00, 81 and 90 fail. The last letter may be j but not i,
    // and k is past the end.
    for (const char* text :
         {"EI00e", "EI81e", "EI90e", "EI25i", "EI25k", "E125e", "EI2Xe", "E[25e", "EI25", "EI25ee"}) {
        EXPECT_FALSE(position_from_locator5(text, home_position)) << text;
    }
}

TEST(WrapNear, KeepsBothEndsOfTheHalfPeriod)
{
    // With reference 0 both 93600 and -93600 stay, although they are one period apart. One second
    // further out, 93601 drops by 187200 to -93599.
    EXPECT_EQ(93600, wrap_near(93600, 0, 187200));
    EXPECT_EQ(-93599, wrap_near(93601, 0, 187200));
    EXPECT_EQ(-93600, wrap_near(-93600, 0, 187200));
    EXPECT_EQ(93599, wrap_near(-93601, 0, 187200));
    EXPECT_EQ(-12075, wrap_near(175125, 0, 93600));
    EXPECT_EQ(175125, wrap_near(175125, 128325, 93600));
    EXPECT_EQ(175125 - 3 * 93600, wrap_near(175125, -100000, 93600));
}

} // namespace
} // namespace locator
