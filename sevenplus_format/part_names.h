#pragma once
// How part files are named to the station's terminal: the read command that names one, and
// the name a read command and a stop line give each part. The station's host side reads the
// same rules when it acts on the read commands.

#include <cstdint>
#include <string>
#include <string_view>

namespace sevenplus::format {

/// The line that names a part file for the host to send begins with this, then one space and
/// the part's name ("//E //Read TEST.P02").
inline constexpr std::string_view read_command_prefix = "//E //Read";

/// The name of part `part` of `part_count` of the file whose short name (the requested name up
/// to its first dot, upper-cased) is `short_name`: "TEST.P02", or "README.7PL" for a file of
/// one part. The number is two upper-case hexadecimal digits (P01 to PFF).
std::string part_name(std::string_view short_name, std::uint32_t part, std::uint32_t part_count);

} // namespace sevenplus::format
