#pragma once
// The environment lookup, as DOS answers it.

#include <optional>
#include <string>

namespace platform {

/// The value of the environment variable `name`; none when it is not set or set to nothing
/// (on DOS, setting a variable to nothing removes it).
std::optional<std::string> environment_value(const char* name);

} // namespace platform
