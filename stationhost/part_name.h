#pragma once
// The name of a part as the remote's //Read or a read command names it, taken apart once: only a
// plain 8.3 name that names a part (NAME.Pnn or NAME.7PL) makes one, and that is what is passed on.

#include <optional>
#include <string>
#include <string_view>

namespace stationhost {

struct PartName {
    std::string name;                ///< as named: "TEST.P02", "A&B.P01"
    std::string short_name;          ///< the base of the file it belongs to: "TEST"
    std::optional<std::string> file; ///< the file torven wrote it in, where that is another name: "ab.p01"
};

/// The part `name` names; none for a name that is no plain 8.3 name (a path, a wildcard, a
/// leading dot) or names no part.
std::optional<PartName> part_name_of(std::string_view name);

/// The names the first part of the file `short_name` may have: NAME.7PL for a file of one part,
/// NAME.P01 for one of more. Every file torven makes has a first part.
std::optional<PartName> first_part_name(std::string_view short_name, bool only_part);

} // namespace stationhost
