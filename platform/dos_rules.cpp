/*
 * Applies DOS conventions for file names, wildcard patterns and time stamps to plain bytes, with
 * no locale, file access or state kept between calls. A search turns its pattern into a
 * fixed-width template once, then pads each stored name to the same layout and compares the two
 * position by position. Case folding touches ASCII letters alone, so bytes from 0x80 up pass
 * through it unchanged. Date and time travel as one 32-bit number, date in the high half, and are
 * checked for being a real calendar time when unpacked.
 */
#include "platform/dos_rules.h"

#include <algorithm>

namespace platform::dos {
namespace {

constexpr std::string_view name_punctuation = "!#$%&'()-@^_`{}~";
constexpr int first_dos_year = 1980;
constexpr int last_dos_year = 2107;

// The dot is not accepted, which is what makes a second dot in a name fail. Each byte from 0x80 up
// passes on its own, so a two-byte UTF-8 letter uses two of a field's places.
bool is_name_char(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || byte >= 0x80
           || name_punctuation.find(c) != std::string_view::npos;
}

bool is_name_field(std::string_view field, std::size_t length_max)
{
    return !field.empty() && field.size() <= length_max && std::all_of(field.begin(), field.end(), is_name_char);
}

// Fills one field of the template from the pattern text of that field.
void fill_field(std::string_view text, char* field, std::size_t width)
{
    for (std::size_t i = 0; i < text.size() && i < width; ++i) {
        if (text[i] == '*') {
            std::fill(field + i, field + width, '?');
            return;
        }
        field[i] = upper_char(text[i]);
    }
}

// The 11-character form of a stored name: "FILE.TXT" as "FILE    TXT".
SearchTemplate padded_name(std::string_view name)
{
    SearchTemplate padded;
    padded.fill(' ');
    const auto dot = name.find('.');
    const auto base = name.substr(0, dot);
    std::copy_n(base.begin(), std::min(base.size(), base_length_max), padded.begin());
    if (dot != std::string_view::npos) {
        const auto extension = name.substr(dot + 1);
        std::copy_n(extension.begin(), std::min(extension.size(), extension_length_max),
                    padded.begin() + base_length_max);
    }
    return padded;
}

} // namespace

char upper_char(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_ascii(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), upper_char);
    return upper;
}

char lower_char(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lower_char);
    return lower;
}

// Compared as unsigned: where char is signed, bytes from 0x80 up would be negative and count as
// below 0x20.
bool is_control_char(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool has_control_char(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), is_control_char);
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    // Text that is empty or all spaces must leave here, as substr throws when its start is npos.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Swaps byte for byte, so the length stays the same and a line break in the text cannot split a
// report line.
std::string printable(std::string_view text)
{
    std::string shown(text);
    std::replace_if(shown.begin(), shown.end(), is_control_char, '?');
    return shown;
}

// Splits at the first dot. "FILE." and ".TXT" fail on their empty field, and "A.B.C" fails on the
// dot left in its extension. Device names such as "CON" pass; names_device tells those.
bool is_valid_83_name(std::string_view name)
{
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) {
        return is_name_field(name, base_length_max);
    }
    return is_name_field(name.substr(0, dot), base_length_max)
           && is_name_field(name.substr(dot + 1), extension_length_max);
}

// Looks only at what precedes the first dot, in either case, so "con.txt" names a device too.
bool names_device(std::string_view name)
{
    const auto base = name.substr(0, name.find('.'));
    const auto begins_with = [base](std::string_view upper) {
        return base.size() >= upper.size() && std::equal(upper.begin(), upper.end(), base.begin(), [](char u, char c) {
                   return u == upper_char(c);
               });
    };
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (base.size() == device.size() && begins_with(device)) {
            return true;
        }
    }
    if (!begins_with("COM") && !begins_with("LPT")) {
        return false;
    }
    // At least three bytes are certain here. One digit must follow, or a superscript 1, 2 or 3 in
    // UTF-8; "COM" and "COM10" are not devices.
    const auto number = base.substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2"
           || number == "\xC2\xB3";
}

std::optional<SearchTemplate> make_search_template(std::string_view pattern)
{
    const auto dot = pattern.find('.');
    if (dot != std::string_view::npos && pattern.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    SearchTemplate search;
    search.fill(' ');
    fill_field(pattern.substr(0, dot), search.data(), base_length_max);
    if (dot != std::string_view::npos) {
        fill_field(pattern.substr(dot + 1), search.data() + base_length_max, extension_length_max);
    }
    return search;
}

// A '?' also matches the padding, so "A?" finds "A", while "*" without a dot leaves the extension
// blank and finds only names that have none. Overlong fields are cut when padded, so the name
// should be a valid 8.3 name already.
bool template_matches(const SearchTemplate& search, std::string_view name)
{
    const auto padded = padded_name(name);
    for (std::size_t i = 0; i < template_length; ++i) {
        if (search[i] != '?' && search[i] != upper_char(padded[i])) {
            return false;
        }
    }
    return true;
}

// Only the year is checked, as it has 7 bits counted from 1980; other values out of range would
// spill into neighbouring fields. Odd seconds round down: 1994-03-15 12:30:45 packs to 0x1C6F63D6
// and unpacks with 44 seconds.
std::optional<std::uint32_t> pack_date_time(const CalendarTime& when)
{
    if (when.year < first_dos_year || when.year > last_dos_year) {
        return std::nullopt;
    }
    const auto date = static_cast<std::uint32_t>(((when.year - first_dos_year) << 9) | (when.month << 5) | when.day);
    const auto time = static_cast<std::uint32_t>((when.hour << 11) | (when.minute << 5) | (when.second / 2));
    return (date << 16) | time;
}

std::optional<CalendarTime> unpack_date_time(std::uint32_t packed)
{
    const std::uint32_t date = packed >> 16;
    const std::uint32_t time = packed & 0xFFFF;
    const CalendarTime when{static_cast<int>(date >> 9) + first_dos_year,
                            static_cast<int>((date >> 5) & 0x0F),
                            static_cast<int>(date & 0x1F),
                            static_cast<int>(time >> 11),
                            static_cast<int>((time >> 5) & 0x3F),
                            static_cast<int>(time & 0x1F) * 2};
    constexpr std::array<int, 12> month_days{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = when.year % 4 == 0 && (when.year % 100 != 0 || when.year % 400 == 0);
    // The month is tested first because it indexes the table. February stands there with 29 days,
    // less one outside leap years. A stamp of 0 fails on its month, and a seconds field of 30 or
    // 31 fails as 60 or 62.
    if (when.month < 1 || when.month > 12 || when.day < 1
        || when.day > month_days[static_cast<std::size_t>(when.month - 1)] - (when.month == 2 && !leap ? 1 : 0)
        || when.hour > 23 || when.minute > 59 || when.second > 59) {
        return std::nullopt;
    }
    return when;
}

void clean_name(std::string& text)
{
    constexpr std::string_view dropped = " <>=,;:*?&[]()/.\\\"~+@";
    std::string cleaned;
    for (const char c : text) {
        // The 8th bit goes before the tests, so that 0xA0 is dropped as the space it becomes. Dots
        // are dropped too: "Test.Txt" becomes "testtxt", and a name may end up empty.
        const auto seven_bit = static_cast<char>(static_cast<unsigned char>(lower_char(c)) & 0x7F);
        if (is_control_char(seven_bit) || dropped.find(seven_bit) != std::string_view::npos) {
            continue;
        }
        cleaned += seven_bit;
    }
    text = cleaned;
}

} // namespace platform::dos
