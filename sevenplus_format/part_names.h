#pragma once
// How part files are named: the read command that names one to the station's terminal, the
// name a read command and a stop line give each part, and the name of the file that holds it.
// The station's host side reads the same rules when it acts on the read commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sevenplus::format {

/// The line that names a part file for the host to send begins with this, then one space and
/// the part's name ("//E //Read TEST.P02").
inline constexpr std::string_view read_command_prefix = "//E //Read";

/// The read command for the part `name`: "//E //Read TEST.P02".
std::string read_command(std::string_view name);

/// The read command that ends part `part` and names the next: "//E //Read TEST.P03".
std::string next_part_read_command(std::string_view short_name, std::uint32_t part, std::uint32_t part_count);

/// The line that starts the sending of a file's parts, naming the first one, with two spaces
/// after the prefix: "//E //Read  TEST.P01".
std::string first_part_read_command(std::string_view short_name, std::uint32_t part_count);

/// The name of part `part` of `part_count` of the file whose short name (the requested name up
/// to its first dot, upper-cased) is `short_name`: "TEST.P02", or "README.7PL" for a file of
/// one part. The number is two upper-case hexadecimal digits (P01 to PFF).
std::string part_name(std::string_view short_name, std::uint32_t part, std::uint32_t part_count);

/// The part file's own name, in lower case: "test.p02" (p01 to pff), or "readme.7pl" for a
/// file of one part.
std::string part_file_name(std::string_view base_name, std::uint32_t part, std::uint32_t part_count);

/// The base of the part file names of a file asked for by `name` (the requested name without
/// its extension): its first 8 characters in the form names are cleaned to (lower case, bit 7
/// cleared, the characters no part file name may hold dropped), at most 8 again. "A&B" gives "ab".
std::string part_file_base(std::string_view name);

/// A part's name taken apart: "TEST.P02" is part 2 of TEST, "README.7PL" the only part of README.
struct NamedPart {
    std::string short_name;
    std::uint32_t part = 1; ///< 1 to 255
    bool only_part = false; ///< NAME.7PL
    friend bool operator==(const NamedPart&, const NamedPart&) = default;
};

/// The part a name such as "TEST.P02" names, its suffix in any case; none for a name that names
/// no part (another suffix, part 00, no short name before the dot).
std::optional<NamedPart> parse_part_name(std::string_view name);

/// The file that holds the part `name` names: "A&B.P01" is in "ab.p01", "README.7PL" in
/// "readme.7pl". None when the name names no part, or nothing is left of its short name.
std::optional<std::string> part_file_of(std::string_view name);

} // namespace sevenplus::format
