/*
 * Builds the names of parts and takes them apart again. Going out, a short name or cleaned base
 * gets a suffix made from the part number, and the read commands put a prefix before it. Coming
 * back, parse_part_name splits a name at its last dot, and part_file_of cleans the short name with
 * part_file_base before adding the lower-case suffix. Both directions must keep to the same
 * cleaning and suffix rules, or a part asked for by name would not be found in its file.
 */
#include "sevenplus_format/part_names.h"

#include "platform/dos_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sevenplus::format {
namespace {

// The value of one hexadecimal digit in either case; none for another character.
std::optional<std::uint32_t> hex_digit(char c)
{
    const char upper = platform::dos::upper_char(c);
    if (upper >= '0' && upper <= '9') {
        return static_cast<std::uint32_t>(upper - '0');
    }
    if (upper >= 'A' && upper <= 'F') {
        return static_cast<std::uint32_t>(upper - 'A' + 10);
    }
    return std::nullopt;
}

// The part's suffix: ".P02", or ".7PL" for the only part; in lower case for the file's name.
std::string suffix(std::uint32_t part, bool only_part, bool file)
{
    if (only_part) {
        return file ? ".7pl" : ".7PL";
    }
    // Two digits is a minimum width, so part must stay within 1 to 255: 256 would give ".P100",
    // which parse_part_name refuses for its length.
    std::array<char, 8> text{};
    if (file) {
        std::snprintf(text.data(), text.size(), ".p%02x", static_cast<unsigned>(part));
    } else {
        std::snprintf(text.data(), text.size(), ".P%02X", static_cast<unsigned>(part));
    }
    return text.data();
}

} // namespace

std::string read_command(std::string_view name)
{
    return std::string(read_command_prefix) + " " + std::string(name);
}

std::string next_part_read_command(std::string_view short_name, std::uint32_t part, std::uint32_t part_count)
{
    // The sum isn't checked against part_count, so this is for parts before the last; part 3 of 3
    // would name P04.
    return read_command(part_name(short_name, part + 1, part_count));
}

std::string first_part_read_command(std::string_view short_name, std::uint32_t part_count)
{
    // Built by hand because read_command puts just one space after the prefix.
    return std::string(read_command_prefix) + "  " + part_name(short_name, 1, part_count);
}

std::string part_name(std::string_view short_name, std::uint32_t part, std::uint32_t part_count)
{
    return std::string(short_name) + suffix(part, part_count == 1, false);
}

// The base as it is: a cleaned name keeps the capitals that clearing bit 7 made.
std::string part_file_name(std::string_view base_name, std::uint32_t part, std::uint32_t part_count)
{
    return std::string(base_name) + suffix(part, part_count == 1, true);
}

std::string part_file_base(std::string_view name)
{
    std::string base(name.substr(0, platform::dos::base_length_max));
    platform::dos::clean_name(base);
    // The min keeps resize from lengthening a short base, which would pad it with NUL characters.
    base.resize(std::min(base.size(), platform::dos::base_length_max));
    return base;
}

std::optional<NamedPart> parse_part_name(std::string_view name)
{
    // The last dot counts, so "A.B.P01" is part 1 of "A.B". The length test demands three
    // characters after the dot, which the indexing of suffix below relies on.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) {
        return std::nullopt;
    }
    const std::string suffix = platform::dos::upper_ascii(name.substr(dot + 1));
    NamedPart named{std::string(name.substr(0, dot))};
    // The part number keeps its default of 1 here.
    if (suffix == "7PL") {
        named.only_part = true;
        return named;
    }
    const auto high = hex_digit(suffix[1]);
    const auto low = hex_digit(suffix[2]);
    // "P0A" gives 0 * 16 + 10 = 10. The digits are tested before they are dereferenced, and two
    // digits can't exceed 255.
    if (suffix[0] != 'P' || !high || !low || *high * 16 + *low == 0) {
        return std::nullopt;
    }
    named.part = *high * 16 + *low;
    return named;
}

std::optional<std::string> part_file_of(std::string_view name)
{
    const auto named = parse_part_name(name);
    if (!named) {
        return std::nullopt;
    }
    const std::string base = part_file_base(named->short_name);
    if (base.empty()) {
        return std::nullopt;
    }
    return base + suffix(named->part, named->only_part, true);
}

} // namespace sevenplus::format
