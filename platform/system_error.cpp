/*
 * Turns errno numbers into Errors, copying strerror's text so later calls can't change the reason.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

Error errno_error(int number, ErrorKind kind)
{
    return Error{kind, std::strerror(number)};
}

Error last_errno_error(ErrorKind kind)
{
    return errno_error(errno, kind);
}

} // namespace platform
