#pragma once
// The name a joined file is written under, from the name its header lines carry.

#include <optional>
#include <string>
#include <string_view>

namespace partjoin {

/// The header's name in lower case, as the part files are named, when it is a plain 8.3 name:
/// a base of 1 to 8 characters, optionally a dot and 1 to 3 more, of ASCII letters, digits and
/// ! # $ % & ' ( ) - @ ^ _ ` { } ~, and none of the names DOS or Windows keeps for its devices
/// (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, CLOCK$, with any extension). None for
/// anything else: a path, "..", a control character, an empty name.
std::optional<std::string> output_name(std::string_view header_name);

/// The name as it may be shown: every control character as '?', "(no name)" for an empty one.
std::string shown_name(std::string_view header_name);

} // namespace partjoin
