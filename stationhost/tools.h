#pragma once
// What the parts of the host name in common: the programs it runs for the remote, and the
// line end the remote's link wants.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace stationhost {

enum class Tool { torven, lismet, qth };
enum class LineEnd { crlf, cr, lf };

inline constexpr std::size_t tool_count = 3;
/// The programs' file names, by Tool.
inline constexpr std::array<std::string_view, tool_count> tool_names{"torven", "lismet", "qth"};

/// The tool of a PROGRAM word (as typed, any case); none for another word.
std::optional<Tool> tool_of(std::string_view word);

} // namespace stationhost
