#pragma once
// A part that //Read asks for and the session does not hold: the file of the offer it belongs
// to, so that torven can make its parts in this session too. A remote user who found a part
// damaged in a capture asks for it again on the next connection, with the //Read line the
// joiner printed.

#include "stationhost/part_name.h"

#include "platform/dir_search.h"
#include "platform/result.h"
#include "platform/session_space.h"

#include <string>
#include <string_view>
#include <vector>

namespace stationhost {

/// Whether the parts of the file `part` belongs to are to be made for its //Read: the session
/// holds neither it nor the file's first part (its parts already made answer //Read as they are).
bool parts_to_make(platform::SessionSpace& space, const PartName& part);

/// The ordinary files of the offer directory whose DOS name's base is `short_name`, found by a
/// search of that directory, never by a path made of the name.
platform::Result<std::vector<platform::FoundFile>>
offered_files_named(platform::DirectorySearch& search, const std::string& offer_dir, std::string_view short_name);

} // namespace stationhost
