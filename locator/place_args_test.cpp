/*
 * Checks the path from raw arguments to positions, mostly with tables of inputs and expected
 * results. The early tests take token building and number reading alone; the later ones run whole
 * queries through the real locator conversions, so an error in the grid arithmetic shows up here
 * too. Positions are in seconds of arc, with east and south negative. The last two tests call
 * parse_place directly, because read_places hides the cursor and they check where it ends.
 */
#include "locator/place_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace locator {
namespace {

using Tokens = std::vector<std::string_view>;

TEST(TokenList, DropsTheThreeTrailingArgumentsAndAddsQthToOnePlaceToken)
{
    struct Case {
        Tokens arguments;
        // nullopt is a variable that is not set; "" is one that is set but empty, and it still
        // adds a token.
        std::optional<std::string_view> qth;
        // An empty list and no list differ: three arguments leave nothing over, fewer than three
        // are an error.
        std::optional<Tokens> tokens;
    };
    const Case cases[] = {
        {{"jn48kp", "t1", "t2", "t3"}, std::nullopt, Tokens{"jn48kp"}},
        {{"jn48kp", "t1", "t2", "t3"}, "jo62qm", Tokens{"jn48kp", "jo62qm"}},
        {{"jn48kp", "t1", "t2", "t3"}, "", Tokens{"jn48kp", ""}},
        {{"jn48kp", "t1", "t2", "t3"}, "9 east 48 north", Tokens{"jn48kp", "9 east 48 north"}},
        {{"jn48kp", "jn48aa", "t1", "t2", "t3"}, "jo62qm", Tokens{"jn48kp", "jn48aa"}},
        {{"8", "53", "28", "east", "48", "38", "33", "north", "t1", "t2", "t3"},
         "jo62qm",
         Tokens{"8", "53", "28", "east", "48", "38", "33", "north"}},
        {{"t1", "t2", "t3"}, "jo62qm", Tokens{}},
        {{"jn48kp", "t1"}, "jo62qm", std::nullopt},
        {{"t1"}, std::nullopt, std::nullopt},
        {{}, "jo62qm", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tokens, build_token_list(c.arguments, c.qth)) << c.arguments.size() << " arguments";
    }
}

TEST(ParseNumber, ReadsAsPercentDDoes)
{
    struct Case {
        const char* token;
        std::int16_t low;
        std::int16_t high;
        std::optional<std::int16_t> number;
    };
    // Both limits belong to the range: 179 passes and 180 fails. "-0" passes a lower limit of 0
    // because its value, not its sign, is compared.
    const Case cases[] = {
        {"8", 0, 179, 8},
        {"179", 0, 179, 179},
        {"0", 0, 59, 0},
        {"8x", 0, 179, 8},
        {"8.5", 0, 179, 8},
        {" \t9", 0, 179, 9},
        {"+9", 0, 179, 9},
        {"-0", 0, 59, 0},
        {"0009", 0, 59, 9},
        {"-9", -10, 10, -9},
        {"180", 0, 179, std::nullopt},
        {"60", 0, 59, std::nullopt},
        {"-9", 0, 179, std::nullopt},
        {"", 0, 179, std::nullopt},
        {" ", 0, 179, std::nullopt},
        {"x9", 0, 179, std::nullopt},
        {"-", 0, 179, std::nullopt},
        {"+-9", 0, 179, std::nullopt},
        {"- 9", 0, 179, std::nullopt},
        {"east", 0, 179, std::nullopt},
        // Beyond 16 bits: out of range, not wrapped round to 9 or to -65527.
        {"65545", 0, 179, std::nullopt},
        {"-65527", -32768, 32767, std::nullopt},
        {"99999999999999999999", 0, 179, std::nullopt},
        {"32767", -32768, 32767, 32767},
        {"-32768", -32768, 32767, -32768},
    };
    for (const auto& c : cases) {
        // The quotes make an empty or blank token visible in a failure message.
        EXPECT_EQ(c.number, parse_number(c.token, c.low, c.high)) << '"' << c.token << '"';
    }
}

TEST(ReadPlaces, AcceptedPlaces)
{
    struct Case {
        Tokens tokens;
        Places places;
    };
    // The centre of the sub-square, 8 degrees 52'30" east and 48 degrees 38'45" north: 28800 +
    // 3150 and 172800 + 2325 seconds.
    const Position jn48kp{-31950, 175125};
    // In the row starting " 9x" the numbers stop at the first non-digit, giving 9, 1 and 2: 32400
    // + 60 + 2 = 32462. Its ei25e lands at latitude -12075, two steps of 26 degrees south of
    // 175125, as the reading nearest home_position.
    const Case cases[] = {
        {{"jn48kp"}, {jn48kp, home_position, true}},
        {{"JN48KP", "jo62qm"}, {jn48kp, {-48150, 189075}, false}},
        {{"8", "53", "28", "east", "48", "38", "33", "north"}, {{-32008, 175113}, home_position, true}},
        {{"jn48aa", "9", "east", "48", "30", "north"}, {{-28950, 172875}, {-32400, 174600}, false}},
        {{"9", "30", "e", "48", "n"}, {{-34200, 172800}, home_position, true}},
        {{"9", "30", "Wx", "48", "59", "59", "SOUTH"}, {{34200, -176399}, home_position, true}},
        {{"0", "east", "0", "north"}, {{0, 0}, home_position, true}},
        {{" 9x", "1.5", "2y", "west", "+48", "n", "ei25e"}, {{32462, 172800}, {-32040, -12075}, false}},
        {{"179", "59", "59", "e", "89", "59", "59", "s"}, {{-647999, -323999}, home_position, true}},
    };
    for (const auto& c : cases) {
        const auto places = read_places(c.tokens, home_position);
        // ASSERT stops the test here, since the lines below dereference the result.
        ASSERT_TRUE(places) << c.tokens.front();
        EXPECT_EQ(c.places.first, places->first) << c.tokens.front();
        EXPECT_EQ(c.places.second, places->second) << c.tokens.front();
        EXPECT_EQ(c.places.single_place, places->single_place) << c.tokens.front();
    }
}

TEST(ReadPlaces, RejectedPlaces)
{
    // Some rows fail for a reason that is easy to miss. In 9 48 north, 48 is taken as minutes and
    // north is no side for a longitude. " 30" starts with a space, so it is tried as a side word.
    // "jn48k" has five characters and is read on the QRA grid, where K is no cell letter; "EI81e"
    // names a part above 80.
    const Tokens cases[] = {
        {},
        {"180", "east", "0", "north"},
        {"9", "60", "east", "48", "north"},
        {"9", "east", "90", "north"},
        {"9", "east", "48", "0", "60", "north"},
        {"-9", "east", "48", "north"},
        {"65545", "east", "48", "north"},
        {"9"},
        {"9", "east"},
        {"9", "east", "48"},
        {"9", "48", "north"},
        {"9", "1", "2", "3", "east", "48", "north"},
        {"9", " 30", "east", "48", "north"},
        {"9", "", "48", "north"},
        {"9", "x", "48", "north"},
        {"9", "east", "48", "west"},
        {"9", "north", "48", "north"},
        {"9", "east", "x", "north"},
        {"", "east", "48", "north"},
        {"\xE4", "east", "48", "north"},
        {"jn48kp", "jo62qm", "jn48aa"},
        {"9", "east", "48", "north", "t1"},
        {"jn48kpx"},
        {"j"},
        {"e5"},
        {"jn48k"},
        {"JS48KP"},
        {"jn48kp", "EI81e"},
        {"jn48kp", "9 east 48 north"},
    };
    for (const auto& tokens : cases) {
        EXPECT_FALSE(read_places(tokens, home_position)) << tokens.size() << " tokens";
    }
}

TEST(ParsePlace, MovesTheCursorPastOnePlace)
{
    const Tokens tokens{"jn48kp", "9", "east", "48", "30", "north"};
    // The cursor only views the tokens, so the vector has to outlive it.
    TokenCursor cursor{tokens, 0};
    EXPECT_EQ(PlaceStatus::read, parse_place(cursor, home_position).status);
    EXPECT_EQ(1U, cursor.next);
    const PlaceResult second = parse_place(cursor, home_position);
    EXPECT_EQ(PlaceStatus::read, second.status);
    EXPECT_EQ((Position{-32400, 174600}), second.place);
    // The degrees place took five tokens, from index 1 to 5, which leaves the cursor at the end.
    EXPECT_EQ(6U, cursor.next);
    EXPECT_EQ(PlaceStatus::none_left, parse_place(cursor, home_position).status);
    EXPECT_EQ(6U, cursor.next);
}

TEST(ParsePlace, ResolvesQraLocatorsNearTheGivenHome)
{
    const Tokens tokens{"ei25e"};
    TokenCursor cursor{tokens, 0};
    // A home other than home_position shows that the argument decides. Near this one ei25e stays
    // at 48 degrees north, on the same latitude as home and 90 seconds further east.
    const PlaceResult place = parse_place(cursor, Position{-31950, 175125});
    EXPECT_EQ(PlaceStatus::read, place.status);
    EXPECT_EQ((Position{-32040, 175125}), place.place);
}

} // namespace
} // namespace locator
