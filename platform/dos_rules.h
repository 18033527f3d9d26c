#pragma once
// The DOS rules for file names and time stamps, as pure functions, so that the host
// providers and their tests share one definition.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dos {

inline constexpr std::size_t base_length_max = 8;
inline constexpr std::size_t extension_length_max = 3;
inline constexpr std::size_t template_length = base_length_max + extension_length_max;
/// The longest 8.3 name: base, dot and extension.
inline constexpr std::size_t name_length_max = base_length_max + 1 + extension_length_max;

/// The 11-character search template: base then extension, blanks where unused, '?' matching anything.
using SearchTemplate = std::array<char, template_length>;

/// Upper-cases the letters a to z only; every other byte stays as it is.
char upper_char(char c);
std::string upper_ascii(std::string_view text);
/// Lower-cases the letters A to Z only.
char lower_char(char c);
std::string lower_ascii(std::string_view text);

/// The bytes 0 to 31 and 127, which no name may hold and no shown text may carry.
bool is_control_char(char c);
/// Whether `text` holds one of them anywhere (NUL too).
bool has_control_char(std::string_view text);
/// `text` without the spaces before and after it, as a command line's words are taken.
std::string_view trimmed(std::string_view text);
/// `text` with every control character as '?', so that nothing from outside can start a line
/// of its own or move the cursor where it is shown.
std::string printable(std::string_view text);

/// The part-file form of a name or extension: lower-cases A to Z, clears bit 7 of every
/// character, then drops the characters that cannot stand in a part file name or header:
/// " <>=,;:*?&[]()/.\\\"~+@" and every control character.
void clean_name(std::string& text);

/// True for a name DOS could store: base of 1 to 8 characters, optionally a dot and 1 to 3
/// more, made of letters, digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the bytes 128 to 255.
bool is_valid_83_name(std::string_view name);

/// True for a name that Windows takes for a device in every directory: a base of CON, PRN,
/// AUX, NUL, or COM or LPT with one digit 0 to 9 or a superscript 1, 2 or 3, in any case and
/// with any extension. The superscripts are matched in UTF-8 (C2 B9, C2 B2, C2 B3), the form
/// every name the host hands over takes. No file of such a name can be opened there.
bool names_device(std::string_view name);

/// The template of the last component of a search path: '*' fills the rest of its field
/// with '?', characters past 8 and 3 are dropped, letters are upper-cased.
/// No template (nothing matches) when the pattern holds more than one dot.
std::optional<SearchTemplate> make_search_template(std::string_view pattern);

/// Whether a valid 8.3 name matches the template; case is ignored.
bool template_matches(const SearchTemplate& search, std::string_view name);

/// A broken-down local time, as the host's calendar gives it.
struct CalendarTime {
    int year;   ///< e.g. 2024
    int month;  ///< 1 to 12
    int day;    ///< 1 to 31
    int hour;   ///< 0 to 23
    int minute; ///< 0 to 59
    int second; ///< 0 to 59 (a leap second counts as 59)
};

/// DOS date in the high 16 bits, DOS time in the low 16 bits; none outside 1980 to 2107.
std::optional<std::uint32_t> pack_date_time(const CalendarTime& when);

/// The calendar time a packed DOS date and time stands for; none when it names no real moment
/// (month 0 or 13, 30 February, hour 24, second 60 and the like).
std::optional<CalendarTime> unpack_date_time(std::uint32_t packed);

} // namespace platform::dos
