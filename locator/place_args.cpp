/*
 * Turns command-line arguments into the one or two positions of a query. The arguments are first
 * cut down to place tokens. One shared cursor then walks those tokens: each parser reads at the
 * cursor and moves it past what it accepted, so the next one starts where the last stopped. A
 * token starting with a letter is taken as a locator, any other as the degrees of a longitude. A
 * failure part way leaves the cursor where it stopped, so the whole query is given up and no other
 * reading is tried.
 */
#include "locator/place_args.h"

#include "platform/dos_rules.h"
#include "platform/text_out.h"

#include <algorithm>

namespace locator {
namespace {

// With minutes and seconds up to 59, these keep a longitude under 180 degrees and a latitude under
// 90: 179 59 59 is 647999 seconds, one short of a half turn.
constexpr std::int16_t lon_degrees_max = 179;
constexpr std::int16_t lat_degrees_max = 89;
constexpr std::int16_t minutes_max = 59;
constexpr std::int16_t seconds_max = 59;

constexpr std::string_view usage_text = "usage:    qth <place> [<place>]\n"
                                        "              <place> ::= <locator>\n"
                                        "              <place> ::= <grd> [<min> [<sec>]] east|west\n"
                                        "                          <grd> [<min> [<sec>]] north|south\n"
                                        "\n"
                                        "examples: qth jn48kp\n"
                                        "          qth ei25e\n"
                                        "          qth 8 53 28 east 48 38 33 north\n"
                                        "          qth jn48aa 9 east 48 30 north\n";

bool is_ascii_letter(char c)
{
    // Compared by range, so neither the locale nor a byte above 127, negative where char is
    // signed, affects the answer.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space "%d" skips in the C locale.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty token has no first character; '\0' stands in for it and matches no test.
char first_char(std::string_view token)
{
    return token.empty() ? '\0' : token.front();
}

bool token_left(const TokenCursor& cursor)
{
    return cursor.next < cursor.tokens.size();
}

std::string_view current(const TokenCursor& cursor)
{
    // The index is not checked: call this only after token_left has said yes.
    return cursor.tokens[cursor.next];
}

bool next_starts_with_digit(const TokenCursor& cursor)
{
    // Looks at the very first character, so " 30" or "+30" does not count as minutes or seconds,
    // although parse_number would read either.
    return token_left(cursor) && is_digit(first_char(current(cursor)));
}

// Degrees, then minutes when the next token starts with a digit, then seconds likewise
// (only after minutes), in seconds of arc. The cursor ends on the token after them.
std::optional<std::int32_t> parse_angle(TokenCursor& cursor, std::int16_t degrees_max)
{
    // Callers make sure a token is left. Degrees skip the first-digit test, so "+48" and " 9x"
    // pass here.
    const auto degrees = parse_number(current(cursor), 0, degrees_max);
    if (!degrees) {
        return std::nullopt;
    }
    std::int32_t seconds = *degrees * seconds_per_degree;
    ++cursor.next;
    struct Subdivision {
        std::int16_t max;
        std::int32_t seconds_each;
    };
    // The first pass reads minutes, the second seconds: 8 53 28 gives 28800 + 3180 + 28 = 32008. A
    // number out of range fails the angle; it is not left for the side word.
    for (const Subdivision part : {Subdivision{minutes_max, seconds_per_minute}, Subdivision{seconds_max, 1}}) {
        if (!next_starts_with_digit(cursor)) {
            break;
        }
        const auto count = parse_number(current(cursor), 0, part.max);
        if (!count) {
            return std::nullopt;
        }
        seconds += *count * part.seconds_each;
        ++cursor.next;
    }
    return seconds;
}

// The side word, decided by its first character alone: true for the negative side (east,
// south), false for the positive one; none for any other word or a missing one.
std::optional<bool> parse_side(TokenCursor& cursor, char negative, char positive)
{
    if (!token_left(cursor)) {
        return std::nullopt;
    }
    // "e", "East" and "Ex" all mean east. An empty token yields '\0', which matches neither side.
    const char side = platform::dos::upper_char(first_char(current(cursor)));
    if (side != negative && side != positive) {
        return std::nullopt;
    }
    ++cursor.next;
    return side == negative;
}

PlaceResult parse_degrees_place(TokenCursor& cursor)
{
    const PlaceResult invalid{PlaceStatus::invalid, {}};
    const auto lon = parse_angle(cursor, lon_degrees_max);
    if (!lon) {
        return invalid;
    }
    const auto east = parse_side(cursor, 'E', 'W');
    // parse_angle reads its first token unchecked, so the latitude must have one before it is
    // called.
    if (!east || !token_left(cursor)) {
        return invalid;
    }
    const auto lat = parse_angle(cursor, lat_degrees_max);
    if (!lat) {
        return invalid;
    }
    const auto south = parse_side(cursor, 'S', 'N');
    if (!south) {
        return invalid;
    }
    // East and south are negative: 8 53 28 east 48 38 33 north becomes {-32008, 175113}.
    return {PlaceStatus::read, Position{*east ? -*lon : *lon, *south ? -*lat : *lat}};
}

} // namespace

void print_usage(platform::ByteSink& out)
{
    platform::write_text(out, usage_text);
}

std::optional<std::vector<std::string_view>> build_token_list(std::span<const std::string_view> arguments,
                                                              std::optional<std::string_view> qth_variable)
{
    // Must come before the subtraction below, which would otherwise step in front of begin().
    // Exactly three arguments give an empty list, which read_places then refuses.
    if (arguments.size() < trailing_argument_count) {
        return std::nullopt;
    }
    std::vector<std::string_view> tokens(arguments.begin(), arguments.end() - trailing_argument_count);
    // The value is not split at spaces: "9 east 48 north" stays one token and fails later as a
    // place. A variable that is set but empty is added too.
    if (tokens.size() == 1 && qth_variable) {
        tokens.push_back(*qth_variable);
    }
    return tokens;
}

std::optional<std::int16_t> parse_number(std::string_view token, std::int16_t low, std::int16_t high)
{
    std::size_t i = 0;
    while (i < token.size() && is_space(token[i])) {
        ++i;
    }
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    // A digit must follow the sign directly, so "-", "+-9" and "- 9" end here.
    if (i == token.size() || !is_digit(token[i])) {
        return std::nullopt;
    }
    // Digits beyond any 16-bit value cannot come back into range: the magnitude stops
    // growing there, so a long run of digits is out of range and never wraps around.
    constexpr std::int32_t magnitude_cap = 100000;
    std::int32_t magnitude = 0;
    for (; i < token.size() && is_digit(token[i]); ++i) {
        // From the cap the product reaches at most 1000009, well inside 32 bits.
        magnitude = std::min(magnitude * 10 + (token[i] - '0'), magnitude_cap);
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    if (value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

PlaceResult parse_place(TokenCursor& cursor, Position home)
{
    if (!token_left(cursor)) {
        return {PlaceStatus::none_left, {}};
    }
    const std::string_view token = current(cursor);
    if (!is_ascii_letter(first_char(token))) {
        return parse_degrees_place(cursor);
    }
    // Moves on before the token is checked, so the cursor has passed a malformed locator as well.
    ++cursor.next;
    std::optional<Position> place;
    // The length picks the grid; any other length leaves place empty. Only the five-character form
    // needs home, because its letters repeat across the globe.
    if (token.size() == 5) {
        place = position_from_locator5(token, home);
    } else if (token.size() == 6) {
        place = position_from_locator6(token);
    }
    if (!place) {
        return {PlaceStatus::invalid, {}};
    }
    return {PlaceStatus::read, *place};
}

std::optional<Places> read_places(std::span<const std::string_view> tokens, Position home)
{
    TokenCursor cursor{tokens, 0};
    const PlaceResult first = parse_place(cursor, home);
    if (first.status != PlaceStatus::read) {
        return std::nullopt;
    }
    const PlaceResult second = parse_place(cursor, home);
    // Running out of tokens is fine for the second place, unlike the first. A third place, as in
    // jn48kp jo62qm jn48aa, is an error.
    if (second.status == PlaceStatus::invalid || token_left(cursor)) {
        return std::nullopt;
    }
    if (second.status == PlaceStatus::none_left) {
        return Places{first.place, home, true};
    }
    return Places{first.place, second.place, false};
}

} // namespace locator
