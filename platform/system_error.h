#pragma once
// The system's error numbers in words: the one place each host turns them into a reason.

#include "platform/result.h"

namespace platform {

/// The failure for the C library's error number `number` (errno), of kind `kind`.
Error errno_error(int number, ErrorKind kind = ErrorKind::system);

/// `errno_error` for the current value of errno.
Error last_errno_error(ErrorKind kind = ErrorKind::system);

} // namespace platform
