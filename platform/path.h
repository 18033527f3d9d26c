#pragma once
// Host paths. Where a DOS program put one backslash between a directory and a name,
// the host puts its own separator, '/'.

#include <string>
#include <string_view>

namespace platform {

/// `directory`, one '/', `name`: the path exactly as formed, for opening and for messages.
std::string join_path(std::string_view directory, std::string_view name);

} // namespace platform
