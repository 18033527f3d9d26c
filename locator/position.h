#pragma once
// A place on the earth in whole seconds of arc, and its two locator codes: the
// six-character Maidenhead locator and the five-character QRA locator.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace locator {

/// A place in seconds of arc: `lon` positive west, negative east; `lat` positive north.
struct Position {
    std::int32_t lon = 0;
    std::int32_t lat = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

inline constexpr std::int32_t seconds_per_degree = 3600;
inline constexpr std::int32_t seconds_per_minute = 60;

/// The QRA code repeats every 52 degrees of longitude and 26 degrees of latitude.
inline constexpr std::int32_t locator5_lon_period = 52 * seconds_per_degree;
inline constexpr std::int32_t locator5_lat_period = 26 * seconds_per_degree;

/// The station's own place: the reference for QRA locators and the second place of a
/// one-place query.
inline constexpr Position home_position{0, 0};

/// The six-character Maidenhead locator, all letters upper case.
std::string locator6_from_position(Position place);

/// The five-character QRA locator: two upper-case letters, two digits, one lower-case letter.
std::string locator5_from_position(Position place);

/// The centre of the sub-square a Maidenhead locator names, in either case; none when
/// the text is no valid six-character locator.
std::optional<Position> position_from_locator6(std::string_view text);

/// The centre of the cell a QRA locator names, in either case, taken nearest to `home`
/// in each coordinate; none when the text is no valid five-character locator.
std::optional<Position> position_from_locator5(std::string_view text, Position home);

/// `value` shifted by whole periods into reference - period/2 to reference + period/2,
/// both ends included; a value already in there stays.
std::int32_t wrap_near(std::int32_t value, std::int32_t reference, std::int32_t period);

} // namespace locator
