#pragma once
// Reading the places of a query from the command line and the QTH variable. Every
// input error comes back as "no result"; the caller answers it with the usage text.

#include "locator/position.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {
struct ByteSink;
}

namespace locator {

/// The host terminal adds three arguments of its own after the user's; they are never read.
inline constexpr std::size_t trailing_argument_count = 3;

/// Writes the nine lines of the usage text.
void print_usage(platform::ByteSink& out);

/// The place tokens: the arguments (program name excluded) before the three trailing ones,
/// plus the QTH value as one more token when there is exactly one and QTH is set.
/// None when fewer than three arguments were given.
std::optional<std::vector<std::string_view>> build_token_list(std::span<const std::string_view> arguments,
                                                              std::optional<std::string_view> qth_variable);

/// The decimal number at the start of the token, read as "%d" reads it (white space, an
/// optional sign, digits, the rest ignored); none when there is no number or it lies
/// outside low to high.
std::optional<std::int16_t> parse_number(std::string_view token, std::int16_t low, std::int16_t high);

/// The place tokens and the index of the next unread one.
struct TokenCursor {
    std::span<const std::string_view> tokens;
    std::size_t next = 0;
};

enum class PlaceStatus { read, none_left, invalid };

struct PlaceResult {
    PlaceStatus status = PlaceStatus::invalid;
    Position place;
};

/// Reads the place at the cursor (a locator token, or degrees [minutes [seconds]] and a
/// side word for longitude and then latitude) and moves the cursor past it. `none_left`,
/// with the cursor unmoved, when no token is left; `invalid` for a malformed place.
PlaceResult parse_place(TokenCursor& cursor, Position home);

/// Both places of a query; the second is the home position in single-place mode.
struct Places {
    Position first;
    Position second;
    bool single_place = false;
};

/// The first place, then the second place or the home position; none when a place is
/// malformed, the first is missing or a token is left over.
std::optional<Places> read_places(std::span<const std::string_view> tokens, Position home);

} // namespace locator
