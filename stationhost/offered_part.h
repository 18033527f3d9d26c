#pragma once
// A part that //Read asks for and the session does not hold: the file of the offer it belongs
// to, so that torven can make its parts in this session too. A remote user who found a part
// damaged in a capture asks for it again on the next connection, with the //Read line the
// joiner printed.

#include "platform/dir_search.h"
#include "platform/result.h"
#include "platform/session_space.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stationhost {

/// The short name of the file whose parts are to be made for //Read `name`: the NAME of a part
/// name NAME.Pnn or NAME.7PL (as typed) that is a plain 8.3 base, without wildcards, of a file
/// none of whose parts the session holds; its parts already made answer //Read as they are.
/// None for any other name, and when the session holds the part.
std::optional<std::string> short_name_to_make(platform::SessionSpace& space, std::string_view name);

/// The ordinary files of the offer directory whose DOS name's base is `short_name`, found by a
/// search of that directory, never by a path made of the name.
platform::Result<std::vector<platform::FoundFile>>
offered_files_named(platform::DirectorySearch& search, const std::string& offer_dir, std::string_view short_name);

} // namespace stationhost
