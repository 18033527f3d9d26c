/*
 * Converts between positions and the text of two locator grids, all in whole seconds of arc with
 * west and north positive. Encoding moves the origin so that both coordinates count up from zero,
 * then peels off one character at a time by division and remainder, from the coarsest square to
 * the finest. Decoding checks the characters, adds the same steps back up and returns the centre
 * of the smallest cell. Five-character locators repeat across the globe, so decoding one also
 * needs a home position to choose among the repeats.
 */
#include "locator/position.h"

#include "platform/dos_rules.h"

#include <array>

namespace locator {
namespace {

constexpr std::int32_t half_turn = 180 * seconds_per_degree;   // 648000
constexpr std::int32_t quarter_turn = 90 * seconds_per_degree; // 324000

// Maidenhead grid: field 20 x 10 degrees, square 2 x 1 degrees, sub-square 5' x 2'30".
constexpr std::int32_t field_width = 20 * seconds_per_degree;
constexpr std::int32_t field_height = 10 * seconds_per_degree;
constexpr std::int32_t square_width = 2 * seconds_per_degree;
constexpr std::int32_t square_height = 1 * seconds_per_degree;
constexpr std::int32_t subsquare_width = 5 * seconds_per_minute;
constexpr std::int32_t subsquare_height = 150;
// 360 / 20 and 180 / 10 both give 18 fields, A to R; a square has 24 sub-squares each way, A to X.
constexpr char last_field_letter = 'R';
constexpr char last_subsquare_letter = 'X';

// QRA grid: letters count 2 x 1 degree squares from 0 degrees and 40 degrees North,
// numbers 1 to 80 name 12' x 7'30" parts (10 columns, 8 rows from the north), a letter
// one of nine 4' x 2'30" cells.
constexpr std::int32_t qra_lat_origin = 40 * seconds_per_degree;
constexpr std::int32_t qra_letters = 26;
constexpr std::int32_t part_width = 12 * seconds_per_minute;
constexpr std::int32_t part_height = 450;
constexpr std::int32_t part_columns = 10;
constexpr std::int32_t part_rows = 8;
constexpr std::int32_t part_count = part_columns * part_rows;
// The sizes nest without remainder: three cells make a part (720 x 450) and 10 x 8 parts a square
// (7200 x 3600). The index arithmetic below relies on this.
constexpr std::int32_t cell_width = 4 * seconds_per_minute;
constexpr std::int32_t cell_height = 150;

// Cell letter by index column + 3 * row, column 0 the west third, row 0 the south third.
constexpr std::string_view cell_letters = "fedgjchab";

struct CellOffset {
    std::int32_t east;
    std::int32_t north;
};

// Offsets of each cell's south-west corner within its part, for the letters A to J.
constexpr std::array<CellOffset, 10> cell_offsets = {{
    {240, 300},
    {480, 300},
    {480, 150},
    {480, 0},
    {240, 0},
    {0, 0},
    {0, 150},
    {0, 300},
    {0, 0},
    {240, 150},
}};

bool in_range(char c, char first, char last)
{
    return c >= first && c <= last;
}

} // namespace

std::string locator6_from_position(Position place)
{
    // Counts east from the 180th meridian and north from the South Pole. The field letters stay
    // within A to R for longitudes above -648000 up to 648000 and latitudes from -324000 to just
    // below 324000.
    std::int32_t x = half_turn - place.lon;
    std::int32_t y = place.lat + quarter_turn;
    std::string text(6, ' ');
    // Each remainder feeds the next finer step, so the order matters. For longitude -31950, x is
    // 679950: 9 fields (J) leave 31950, 4 squares leave 3150, and 10 sub-squares give K.
    text[0] = static_cast<char>('A' + x / field_width);
    x %= field_width;
    text[1] = static_cast<char>('A' + y / field_height);
    y %= field_height;
    text[2] = static_cast<char>('0' + x / square_width);
    x %= square_width;
    text[3] = static_cast<char>('0' + y / square_height);
    y %= square_height;
    text[4] = static_cast<char>('A' + x / subsquare_width);
    text[5] = static_cast<char>('A' + y / subsquare_height);
    return text;
}

std::string locator5_from_position(Position place)
{
    std::int32_t x = -place.lon;
    // Division and remainder round towards zero, so a negative x or y would give characters
    // outside the alphabet; whole periods are added first.
    while (x < 0) {
        x += locator5_lon_period;
    }
    std::int32_t y = place.lat - qra_lat_origin;
    while (y < 0) {
        y += locator5_lat_period;
    }
    std::string text(5, ' ');
    // After 26 letters the grid starts again, every 52 degrees of longitude and 26 of latitude.
    text[0] = static_cast<char>('A' + (x / square_width) % qra_letters);
    x %= square_width;
    text[1] = static_cast<char>('A' + (y / square_height) % qra_letters);
    y %= square_height;
    // Part 1 is in the north-west, but y grows from the south, so counting starts at 71 in the
    // south-west corner and drops by 10 per row. Column 4 and row 5 give 71 + 4 - 50 = 25. The
    // result stays within 1 to 80.
    const std::int32_t part = part_count - part_columns + 1 + x / part_width - part_columns * (y / part_height);
    x %= part_width;
    y %= part_height;
    text[2] = static_cast<char>('0' + part / 10);
    text[3] = static_cast<char>('0' + part % 10);
    // Both quotients are 0 to 2, so the index is 0 to 8. The letter order must agree with
    // cell_offsets, which decoding uses.
    text[4] = cell_letters[static_cast<std::size_t>(x / cell_width + 3 * (y / cell_height))];
    return text;
}

std::optional<Position> position_from_locator6(std::string_view text)
{
    const std::string code = platform::dos::upper_ascii(text);
    // The length is tested first, so a short code is not indexed past its end.
    if (code.size() != 6 || !in_range(code[0], 'A', last_field_letter) || !in_range(code[1], 'A', last_field_letter)
        || !in_range(code[2], '0', '9') || !in_range(code[3], '0', '9')
        || !in_range(code[4], 'A', last_subsquare_letter) || !in_range(code[5], 'A', last_subsquare_letter)) {
        return std::nullopt;
    }
    // The centre of the sub-square: half its width east, half its height north of its corner.
    Position place;
    // For JN48KP: 648000 - 648000 - 28800 - 3000 - 150 = -31950.
    place.lon = half_turn - field_width * (code[0] - 'A') - square_width * (code[2] - '0')
                - subsquare_width * (code[4] - 'A') - subsquare_width / 2;
    place.lat = field_height * (code[1] - 'A') + square_height * (code[3] - '0') + subsquare_height * (code[5] - 'A')
                - (quarter_turn - subsquare_height / 2);
    return place;
}

std::optional<Position> position_from_locator5(std::string_view text, Position home)
{
    const std::string code = platform::dos::upper_ascii(text);
    if (code.size() != 5 || !in_range(code[0], 'A', 'Z') || !in_range(code[1], 'A', 'Z') || !in_range(code[2], '0', '8')
        || !in_range(code[3], '0', '9') || !in_range(code[4], 'A', 'J') || code[4] == 'I') {
        return std::nullopt;
    }
    const std::int32_t part = 10 * (code[2] - '0') + (code[3] - '0');
    // The digit checks still let 00 and 81 to 89 through; they are refused here.
    if (part < 1 || part > part_count) {
        return std::nullopt;
    }
    const std::int32_t column = (part - 1) % part_columns;
    const std::int32_t row_from_north = (part - 1) / part_columns;
    const CellOffset offset = cell_offsets[static_cast<std::size_t>(code[4] - 'A')];
    // The centre of the cell: half its width east, half its height north of its corner.
    Position place;
    // Negated because the squares count eastwards. For EI25e: 28800 + 2880 + 240 + 120 = 32040, so
    // -32040.
    place.lon = -(square_width * (code[0] - 'A') + part_width * column + offset.east + cell_width / 2);
    // Rows are numbered from the north but heights add up from the south, hence the reversal: row
    // 2 becomes 5.
    place.lat = square_height * (code[1] - 'A') + part_height * (part_rows - 1 - row_from_north) + offset.north
                + qra_lat_origin + cell_height / 2;
    // The letters fix the place only up to whole periods; the repeat nearest home is chosen,
    // separately for each axis.
    place.lon = wrap_near(place.lon, home.lon, locator5_lon_period);
    place.lat = wrap_near(place.lat, home.lat, locator5_lat_period);
    return place;
}

// Ends within half a period of reference, both limits included. The period must be positive or the
// loops would not end. With reference 0 and period 360, 200 becomes -160, while 180 and -180 stay
// as they are.
std::int32_t wrap_near(std::int32_t value, std::int32_t reference, std::int32_t period)
{
    const std::int32_t half = period / 2;
    while (value > reference + half) {
        value -= period;
    }
    while (value < reference - half) {
        value += period;
    }
    return value;
}

} // namespace locator
