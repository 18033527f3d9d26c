/*
 * Writes and reads the two framing lines of a part, the header and the stop line, in one fixed
 * column layout. Composing sets the text in columns 0 to 61, then the marker in 62 to 65, and
 * seals last, since the checks cover both. Parsing only takes the text apart: it tests the form
 * and the marker but neither the check symbol nor the line CRC, which `framing_line_holds` judges.
 */
#include "sevenplus_format/part_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sevenplus::format {
namespace {

// `compose_header_line` repeats this text and the version inside its format string; a change to
// one alone makes `parse_header_line` refuse the composed headers.
constexpr std::string_view header_start = " go_7+. ";
constexpr std::string_view header_version = "(7PLUS v2.0)";
constexpr std::string_view stop_start = " stop_7+. (";
constexpr std::string_view stamp_start = ") [";
constexpr std::size_t name_field_width = 12;
constexpr std::uint32_t lines_field_unit = 64;
constexpr std::size_t stamp_digits_max = 8;

void put_marker(LineSpan line)
{
    std::copy(framing_marker.begin(), framing_marker.end(), line.begin() + marker_column);
}

// The number written in `text` in `base` (10, or 16 with upper-case digits only), every
// character a digit; none otherwise.
std::optional<std::uint32_t> number(std::string_view text, std::uint32_t base)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Nothing here detects overflow; the callers pass at most 7 decimal or 8 hexadecimal
        // digits, which fit 32 bits.
        value = value * base + digit;
    }
    return value;
}

// Columns [first, first + width) of `line`.
std::string_view columns(std::string_view line, std::size_t first, std::size_t width)
{
    return line.substr(first, width);
}

} // namespace

void compose_header_line(LineSpan line, const HeaderLine& header)
{
    // A full part of 138 lines gives 138 * 64 = 8832, shown as 2280; the 16-bit field has room for
    // up to 1023 lines.
    const auto lines_field = static_cast<std::uint16_t>(header.lines * lines_field_unit);
    // The text fills exactly 62 columns as long as the name has at most 12 characters and each
    // number fits its width; %-12s pads but does not cut. The terminating null then falls on
    // column 62, where the marker overwrites it, so the marker must come after this call.
    std::snprintf(line.data(), line.size(), " go_7+. %03d of %03d %-12s %07ld %04X %03X (7PLUS v2.0) ",
                  static_cast<int>(header.part), static_cast<int>(header.part_count), header.name.c_str(),
                  static_cast<long>(header.file_length), static_cast<unsigned>(lines_field),
                  static_cast<unsigned>(header.lines_per_part));
    put_marker(line);
    seal_framing_line(line);
}

// The stop text copied over the start of a blank framing line; the blanks behind it stay.
void compose_stop_line(LineSpan line, const StopLine& stop)
{
    std::string text = std::string(stop_start) + part_name(stop.short_name, stop.part, stop.part_count);
    std::array<char, 16> rest{};
    if (stop.part_count > 1) {
        std::snprintf(rest.data(), rest.size(), "/%02X", static_cast<unsigned>(stop.part_count));
        text += rest.data();
    }
    // The stamp has no leading zeros: an unknown one, 0, shows as [0].
    std::snprintf(rest.data(), rest.size(), ") [%lX]", static_cast<unsigned long>(stop.stamp));
    text += rest.data();
    text.resize(std::min(text.size(), marker_column));
    // A name may hold the marker's first two bytes (a host name in UTF-8 can); sealing and every
    // decoder take the first 0xB0 0xB1 of the line, which must be the marker at column 62.
    for (std::size_t i = 1; i < text.size(); ++i) {
        // A 0xB0 in column 61 needs no change, because the byte after it is the marker's own 0xB0.
        if (text[i - 1] == framing_marker[0] && text[i] == framing_marker[1]) {
            text[i] = '?';
        }
    }
    std::fill(line.begin(), line.end(), ' ');
    put_marker(line);
    std::copy(text.begin(), text.end(), line.begin());
    seal_framing_line(line);
}

std::optional<HeaderLine> parse_header_line(std::string_view line)
{
    // The length is tested first, because the column accesses after it rely on 69 characters.
    if (line.size() != line_length || !line.starts_with(header_start) || columns(line, 11, 4) != " of "
        || line[18] != ' ' || line[31] != ' ' || line[39] != ' ' || line[44] != ' ' || line[48] != ' '
        || columns(line, 49, header_version.size()) != header_version || line[61] != ' '
        || columns(line, marker_column, framing_marker.size()) != framing_marker) {
        return std::nullopt;
    }
    const auto part = number(columns(line, 8, 3), 10);
    const auto part_count = number(columns(line, 15, 3), 10);
    const auto file_length = number(columns(line, 32, 7), 10);
    const auto lines_field = number(columns(line, 40, 4), 16);
    const auto lines_per_part = number(columns(line, 45, 3), 16);
    if (!part || !part_count || !file_length || !lines_field || !lines_per_part
        || *lines_field % lines_field_unit != 0) {
        return std::nullopt;
    }
    std::string_view name = columns(line, 19, name_field_width);
    // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the name comes out
    // empty.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    return HeaderLine{*part,          *part_count, std::string(name), *file_length, *lines_field / lines_field_unit,
                      *lines_per_part};
}

std::optional<StopLine> parse_stop_line(std::string_view line)
{
    if (line.size() != line_length || !line.starts_with(stop_start)
        || columns(line, marker_column, framing_marker.size()) != framing_marker) {
        return std::nullopt;
    }
    std::string_view text = line.substr(0, marker_column);
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    // The last ") [" counts, so a name may contain that text itself.
    const auto open = text.rfind(stamp_start);
    if (!text.ends_with(']') || open == std::string_view::npos || open < stop_start.size()) {
        return std::nullopt;
    }
    // For " stop_7+. (TEST.P02/03) [58A1645C]" `open` is 22 and the size 34, so the stamp starts
    // at 25 and has 34 - 1 - 22 - 3 = 8 digits. Empty brackets give an empty text, which `number`
    // refuses.
    const std::string_view stamp_text =
        text.substr(open + stamp_start.size(), text.size() - 1 - open - stamp_start.size());
    const auto stamp = stamp_text.size() <= stamp_digits_max ? number(stamp_text, 16) : std::nullopt;
    if (!stamp) {
        return std::nullopt;
    }
    std::string_view name = text.substr(stop_start.size(), open - stop_start.size());
    StopLine stop;
    stop.stamp = *stamp;
    // A one-part name carries no numbers, so both part fields keep their default of 1.
    if (name.ends_with(".7PL")) {
        stop.short_name = name.substr(0, name.size() - 4);
        return stop;
    }
    // NAME.Pnn/cc
    constexpr std::size_t suffix_length = 7;
    // Without this test the subtraction below would wrap for a short name.
    if (name.size() < suffix_length) {
        return std::nullopt;
    }
    // In ".P0A/10" the digits at 2 and 5 are hexadecimal: part 10 of 16. Part 0, or a part above
    // the count, is returned as written.
    const std::string_view suffix = name.substr(name.size() - suffix_length);
    const auto part = suffix.starts_with(".P") ? number(suffix.substr(2, 2), 16) : std::nullopt;
    const auto part_count = suffix[4] == '/' ? number(suffix.substr(5, 2), 16) : std::nullopt;
    if (!part || !part_count) {
        return std::nullopt;
    }
    stop.short_name = name.substr(0, name.size() - suffix_length);
    stop.part = *part;
    stop.part_count = *part_count;
    return stop;
}

} // namespace sevenplus::format
