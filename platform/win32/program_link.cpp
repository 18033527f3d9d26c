/*
 * Refuses every request to start a program as the link, whatever its arguments.
 */
#include "platform/connection.h"

namespace platform {

Result<std::unique_ptr<Connection>> HostProgramLinks::start(std::span<const std::string>)
{
    return Error{ErrorKind::system, "a program as the link is not supported on Windows"};
}

} // namespace platform
