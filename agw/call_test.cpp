/*
 * Checks Call::parse from both sides: accepted texts are compared with their normal form and its
 * parts, refused ones must give nothing.
 */
#include "agw/call.h"

#include <gtest/gtest.h>

namespace agw {
namespace {

TEST(Call, AcceptsTheAx25FormsAndWritesThemOneWay)
{
    struct Case {
        const char* text;
        const char* written;
        const char* base;
        int ssid;
    };
    for (const Case& c : {Case{"N0CALL", "N0CALL", "N0CALL", 0}, Case{"n0call-7", "N0CALL-7", "N0CALL", 7},
                          Case{"DB0ABC-15", "DB0ABC-15", "DB0ABC", 15}, Case{"A-0", "A", "A", 0},
                          Case{"K1X-10", "K1X-10", "K1X", 10}, Case{"CQ", "CQ", "CQ", 0}}) {
        const auto call = Call::parse(c.text);
        ASSERT_TRUE(call) << c.text;
        EXPECT_EQ(c.written, call->text()) << c.text;
        EXPECT_EQ(c.base, call->base()) << c.text;
        EXPECT_EQ(c.ssid, call->ssid()) << c.text;
    }
    EXPECT_EQ(*Call::parse("n0call-0"), *Call::parse("N0CALL"));
}

TEST(Call, RefusesWhatAx25CannotCarry)
{
    // "N0CALL-+1" has a suffix of permitted length, so only the digit check refuses it.
    for (const char* text : {"", "-1", "N0CALLX", "N0CALL-", "N0CALL-16", "N0CALL-07", "N0CALL-+1", "N0CALL-1-2",
                             "N0 CALL", "N0CALL-1 ", "N0/CALL", "N\xC3\x96", "N0CALL-100"}) {
        EXPECT_FALSE(Call::parse(text)) << text;
    }
    // The explicit length keeps the NUL inside the text. As a plain C string it would end at "N0",
    // which is a valid call.
    EXPECT_FALSE(Call::parse(std::string_view("N0\0CALL", 7)));
}

} // namespace
} // namespace agw
