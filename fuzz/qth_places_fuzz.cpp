// Fuzz target for qth's place tokens and the QTH variable, run through `locator::run`.
//
// Input encoding: the bytes cut at every NUL. The first piece is the QTH setting: when it
// begins with '=' the rest is the value of QTH (possibly empty), otherwise QTH is not set.
// The further pieces are the command-line arguments after the program name (place tokens,
// then the three trailing arguments the host terminal adds).
//
// Invariants: exit code 1 with exactly the usage text, or exit code 0 with a report: one
// "qth:  " place line, or two place lines (labels of single-place or two-place mode), the
// distance line (0 to half the earth's circumference) and two course lines (0 to 360 and a
// compass name). Every line is in the exact layout of its format. On every place line the
// printed Maidenhead locator decodes to the sub-square that holds the printed place, and
// the printed QRA locator to the cell that holds it (modulo the code's 52 and 26 degree
// periods); the containment is worked out here, not by the tool's encoder. In single-place
// mode the second place is the home position 0, 0; two equal places give the one-line report.
#include "fuzz/fuzz_support.h"
#include "locator/calculator.h"
#include "locator/expected_texts.h"
#include "locator/position.h"
#include "platform/text_out.h"
#include "tests/support/crlf_lines.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 16> compass_names = {
    "North",      "North-North-East", "North-East", "East-North-East",  "East",       "East-South-East",
    "South-East", "South-South-East", "South",      "South-South-West", "South-West", "West-South-West",
    "West",       "West-North-West",  "North-West", "North-North-West",
};

// Half the earth's circumference at the radius the report uses, as "%.1f" prints it at most.
constexpr double distance_max_km = 20012.0;

std::int32_t floor_mod(std::int64_t value, std::int64_t period)
{
    const auto rest = value % period;
    return static_cast<std::int32_t>(rest < 0 ? rest + period : rest);
}

// The place printed on a place line after `label`; aborts when the line is not exactly in
// the place-line layout or a locator does not name the square of the place.
locator::Position check_place_line(std::string_view line, std::string_view label)
{
    fuzz::require(line.substr(0, label.size()) == label, "place line has the wrong label", line);
    const std::string rest(line.substr(label.size()));
    long lon_deg = -1, lon_min = -1, lon_sec = -1, lat_deg = -1, lat_min = -1, lat_sec = -1;
    char lon_side[8] = {}, lat_side[8] = {}, loc6[8] = {}, loc5[8] = {};
    const int fields = std::sscanf(rest.c_str(), "%3ld %2ld' %2ld\" %5s %3ld %2ld' %2ld\" %5s --> %6s = %5s", &lon_deg,
                                   &lon_min, &lon_sec, lon_side, &lat_deg, &lat_min, &lat_sec, lat_side, loc6, loc5);
    fuzz::require(fields == 10, "place line does not parse", line);
    fuzz::require(lon_deg >= 0 && lon_deg <= 179 && lat_deg >= 0 && lat_deg <= 89, "degrees out of range", line);
    fuzz::require(lon_min >= 0 && lon_min <= 59 && lon_sec >= 0 && lon_sec <= 59 && lat_min >= 0 && lat_min <= 59
                      && lat_sec >= 0 && lat_sec <= 59,
                  "minutes or seconds out of range", line);
    const bool east = std::strcmp(lon_side, "East") == 0;
    const bool south = std::strcmp(lat_side, "South") == 0;
    fuzz::require(east || std::strcmp(lon_side, "West") == 0, "longitude side is neither East nor West", line);
    fuzz::require(south || std::strcmp(lat_side, "North") == 0, "latitude side is neither North nor South", line);

    char again[128];
    std::snprintf(again, sizeof again, "%3ld %2ld' %2ld\" %s  %3ld %2ld' %2ld\" %s  -->  %s = %s", lon_deg, lon_min,
                  lon_sec, lon_side, lat_deg, lat_min, lat_sec, lat_side, loc6, loc5);
    fuzz::require(rest == again, "place line is not in the exact layout", line);

    const auto lon_abs = static_cast<std::int32_t>(lon_deg * 3600 + lon_min * 60 + lon_sec);
    const auto lat_abs = static_cast<std::int32_t>(lat_deg * 3600 + lat_min * 60 + lat_sec);
    fuzz::require(!(east && lon_abs == 0) && !(south && lat_abs == 0), "zero printed as East or South", line);
    const locator::Position place{east ? -lon_abs : lon_abs, south ? -lat_abs : lat_abs};

    // Maidenhead: the sub-square of 300" by 150" whose centre the decoder gives; a place on a
    // boundary belongs to the square east (lower lon) or north of it.
    const auto centre6 = locator::position_from_locator6(loc6);
    fuzz::require(centre6.has_value(), "printed Maidenhead locator does not decode", line);
    fuzz::require(place.lon > centre6->lon - 150 && place.lon <= centre6->lon + 150 && place.lat >= centre6->lat - 75
                      && place.lat < centre6->lat + 75,
                  "Maidenhead locator does not name the printed place's sub-square", line);

    // QRA: the cell of 240" by 150" around the decoded centre, repeated every 52 and 26 degrees.
    fuzz::require(loc5[0] >= 'A' && loc5[0] <= 'Z' && loc5[1] >= 'A' && loc5[1] <= 'Z' && loc5[4] >= 'a'
                      && loc5[4] <= 'j',
                  "QRA locator has the wrong case", line);
    const auto centre5 = locator::position_from_locator5(loc5, locator::home_position);
    fuzz::require(centre5.has_value(), "printed QRA locator does not decode", line);
    fuzz::require(floor_mod(std::int64_t{centre5->lon} + 120 - place.lon, locator::locator5_lon_period) < 240
                      && floor_mod(std::int64_t{place.lat} - centre5->lat + 75, locator::locator5_lat_period) < 150,
                  "QRA locator does not name the printed place's cell", line);
    return place;
}

void check_course_line(std::string_view line, std::string_view label)
{
    fuzz::require(line.substr(0, label.size()) == label, "course line has the wrong label", line);
    const std::string rest(line.substr(label.size()));
    double course = -1.0;
    char name[32] = {};
    fuzz::require(std::sscanf(rest.c_str(), "%lf (%31[^)])", &course, name) == 2, "course line does not parse", line);
    char again[64];
    std::snprintf(again, sizeof again, "%3.0f (%s)", course, name);
    fuzz::require(rest == again, "course line is not in the exact layout", line);
    fuzz::require(course >= 0.0 && course <= 360.0, "course out of range", line);
    bool known = false;
    for (const auto compass : compass_names) {
        known = known || compass == name;
    }
    fuzz::require(known, "course has no compass name", line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pieces = fuzz::split_at_nul(fuzz::as_text(data, size));
    std::optional<std::string_view> qth_variable;
    if (!pieces.front().empty() && pieces.front().front() == '=') {
        qth_variable = std::string_view(pieces.front()).substr(1);
    }
    const std::vector<std::string> arguments(pieces.begin() + 1, pieces.end());
    const auto argument_views = fuzz::views_of(arguments);

    platform::StringSink out;
    const int code = locator::run(argument_views, qth_variable, out);
    if (code == 1) {
        fuzz::require(out.text == locator::expected::usage_text, "exit code 1 without exactly the usage text",
                      out.text);
        return 0;
    }
    fuzz::require(code == 0, "exit code neither 0 nor 1", out.text);

    fuzz::require(test_support::is_crlf_text(out.text), "report is not CR LF lines", out.text);
    const auto lines = test_support::split_crlf_lines(out.text);
    fuzz::require(lines.size() == 1 || lines.size() == 5, "report has neither 1 nor 5 lines", out.text);
    if (lines.size() == 1) {
        check_place_line(lines[0], "qth:  ");
        return 0;
    }
    const bool single = lines[0].substr(0, 4) == "your";
    const auto first = check_place_line(lines[0], single ? "your qth:       " : "1st  qth:       ");
    const auto second = check_place_line(lines[1], single ? " my  qth:       " : "2nd  qth:       ");
    fuzz::require(!single || second == locator::home_position, "the home position is not 0, 0", lines[1]);
    fuzz::require(!(first == second), "two equal places gave more than the one-line report", out.text);

    const std::string distance_text(lines[2]);
    double distance = -1.0;
    fuzz::require(std::sscanf(distance_text.c_str(), "distance: %lf km", &distance) == 1,
                  "distance line does not parse", lines[2]);
    char again[64];
    std::snprintf(again, sizeof again, "distance:       %.1f km", distance);
    fuzz::require(distance_text == again, "distance line is not in the exact layout", lines[2]);
    fuzz::require(distance >= 0.0 && distance <= distance_max_km, "distance out of range", lines[2]);

    check_course_line(lines[3], single ? "course you->me: " : "course 1 --> 2: ");
    check_course_line(lines[4], single ? "course me->you: " : "course 2 --> 1: ");
    return 0;
}
