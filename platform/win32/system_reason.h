#pragma once
// The system's reason for a failure, in the words the POSIX build gives for the same fault,
// so that a message reads the same on either host.

#include "platform/result.h"

#include <windows.h>

#include <string>

namespace platform::win32 {

/// The reason for the Win32 error `error`: the C library's text for the matching errno value
/// (a missing file is "No such file or directory"), else the system's own message.
std::string system_reason(DWORD error);

/// The failure for the Win32 error `error`, of kind `kind`, with `system_reason` as its reason.
Error system_error(DWORD error, ErrorKind kind = ErrorKind::system);

/// `system_error` for the calling thread's last error (GetLastError).
Error last_system_error(ErrorKind kind = ErrorKind::system);

} // namespace platform::win32
