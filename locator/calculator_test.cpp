/*
 * Drives `run` in process and compares its exit code and its whole output with fixed texts.
 * `run_with` adds the three trailing arguments and collects both results in an `Outcome`, which
 * the two table tests check case by case. The last test calls `run` directly, because the helper
 * could not produce a list shorter than three. Since whole texts are compared, a change of one
 * space or line end in the report or usage text fails here.
 */
#include "locator/calculator.h"

#include "locator/expected_texts.h"
#include "platform/text_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace locator {
namespace {

using expected::usage_text;

// Owns its text, so a result outlives the sink it was collected in.
struct Outcome {
    int code;
    std::string text;
};

// The place tokens as a user types them; the host terminal's three arguments follow.
Outcome run_with(std::vector<std::string_view> places, std::optional<std::string_view> qth = std::nullopt)
{
    // `places` is taken by value so the additions stay out of the caller's table. Without these
    // three even a valid place would get the usage text.
    places.insert(places.end(), {"t1", "t2", "t3"});
    platform::StringSink out;
    const int code = run(places, qth, out);
    return {code, out.text};
}

struct ReportCase {
    std::vector<std::string_view> places;
    // `std::nullopt` stands for an unset QTH, which is a different input from an empty string.
    std::optional<std::string_view> qth;
    std::string text;
};

TEST(Run, PrintsTheCompleteReport)
{
    // The cases pin which second place is used: QTH after a lone locator, home when QTH is unset
    // or the lone place is in degrees, and neither when two places are typed. They also pin
    // rounding of courses: due north along one meridian prints 0, while a target one second
    // further west gives a course just short of a full circle, printed as 360.
    const ReportCase cases[] = {
        {{"jn48kp"}, std::nullopt, expected::jn48kp_report},
        {{"jn48aa", "9", "east", "48", "30", "north"}, "jo62qm", expected::jn48aa_report},
        {{"jn48kp"}, "jo62qm", expected::jn48kp_jo62qm_report},
        {{"JO62QM", "JN48KP"},
         std::nullopt,
         "1st  qth:        13 22' 30\" East   52 31' 15\" North  -->  JO62QM = GM37d\r\n"
         "2nd  qth:         8 52' 30\" East   48 38' 45\" North  -->  JN48KP = EI25e\r\n"
         "distance:       535.0 km\r\n"
         "course 1 --> 2: 218 (South-West)\r\n"
         "course 2 --> 1:  35 (North-East)\r\n"},
        {{"9", "east", "48", "north", "9", "east", "50", "north"},
         std::nullopt,
         "1st  qth:         9  0'  0\" East   48  0'  0\" North  -->  JN48MA = EI76f\r\n"
         "2nd  qth:         9  0'  0\" East   50  0'  0\" North  -->  JO40MA = EK76f\r\n"
         "distance:       222.4 km\r\n"
         "course 1 --> 2:   0 (North)\r\n"
         "course 2 --> 1: 180 (South)\r\n"},
        {{"0", "east", "0", "north", "0", "0", "1", "west", "10", "north"},
         std::nullopt,
         "1st  qth:         0  0'  0\" West    0  0'  0\" North  -->  JJ00AA = AM71f\r\n"
         "2nd  qth:         0  0'  1\" West   10  0'  0\" North  -->  IK90XA = ZW80d\r\n"
         "distance:       1111.8 km\r\n"
         "course 1 --> 2: 360 (North)\r\n"
         "course 2 --> 1: 180 (South)\r\n"},
        {{"170", "east", "0", "north", "170", "west", "0", "north"},
         std::nullopt,
         "1st  qth:       170  0'  0\" East    0  0'  0\" North  -->  RJ50AA = HM71f\r\n"
         "2nd  qth:       170  0'  0\" West    0  0'  0\" North  -->  AJ50AA = TM71f\r\n"
         "distance:       2223.5 km\r\n"
         "course 1 --> 2: 270 (West)\r\n"
         "course 2 --> 1:  90 (East)\r\n"},
        {{"8", "53", "28", "east", "48", "38", "33", "north"},
         "jo62qm",
         "your qth:         8 53' 28\" East   48 38' 33\" North  -->  JN48KP = EI25e\r\n"
         " my  qth:         0  0'  0\" West    0  0'  0\" North  -->  JJ00AA = AM71f\r\n"
         "distance:       5475.0 km\r\n"
         "course you->me: 192 (South-South-West)\r\n"
         "course me->you:   8 (North)\r\n"},
        // Equal places, whether read or taken from home: the place line alone.
        {{"jn48kp"}, "JN48KP", "qth:    8 52' 30\" East   48 38' 45\" North  -->  JN48KP = EI25e\r\n"},
        {{"0", "east", "0", "north"},
         std::nullopt,
         "qth:    0  0'  0\" West    0  0'  0\" North  -->  JJ00AA = AM71f\r\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_with(c.places, c.qth);
        // `front()` needs at least one place in every case of this table.
        EXPECT_EQ(0, outcome.code) << c.places.front();
        EXPECT_EQ(c.text, outcome.text) << c.places.front();
    }
}

TEST(Run, AnyInputErrorPrintsTheUsageTextAlone)
{
    struct Case {
        std::vector<std::string_view> places;
        std::optional<std::string_view> qth;
    };
    // Limits are exclusive: 180 degrees east, 90 degrees north and 60 minutes are all refused. QTH
    // neither replaces a missing place nor completes a half-typed one.
    const Case cases[] = {
        {{}, "jn48kp"},
        {{"jn48kp", "jo62qm", "jn48aa"}, std::nullopt},
        {{"jn48kp", "EI00e"}, std::nullopt}, // first place good, second bad: still no report line
        {{"jn48kp"}, "9 east 48 north"},     // QTH in degrees form is no complete place
        {{"jn48kp"}, "jn48k"},
        {{"jn48kp"}, ""}, // an empty QTH never gets here (main counts it as unset); as a place it is bad
        {{"9", "east", "48"}, "jn48kp"},
        {{"180", "east", "0", "north"}, std::nullopt},
        {{"9", "60", "east", "48", "north"}, std::nullopt},
        {{"9", "east", "90", "north"}, std::nullopt},
        {{"-9", "east", "48", "north"}, std::nullopt},
        {{"9", "48", "north"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_with(c.places, c.qth);
        // Labelled by count, since the first case has no place to show.
        EXPECT_EQ(1, outcome.code) << c.places.size() << " places";
        EXPECT_EQ(usage_text, outcome.text) << c.places.size() << " places";
    }
}

TEST(Run, FewerThanThreeTrailingArgumentsGetTheUsageText)
{
    // The first element spells out its type because the list's element type cannot be deduced from
    // the bare braces after it.
    for (const std::vector<std::string_view>& arguments :
         {std::vector<std::string_view>{}, {"jn48kp"}, {"jn48kp", "t1"}}) {
        platform::StringSink out;
        // QTH holds a good locator here, so the short argument list alone has to cause the
        // failure.
        EXPECT_EQ(1, run(arguments, "jo62qm", out)) << arguments.size();
        EXPECT_EQ(usage_text, out.text) << arguments.size();
    }
}

} // namespace
} // namespace locator
