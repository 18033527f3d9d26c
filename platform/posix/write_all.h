#pragma once
// Writes the whole of `bytes` to a blocking descriptor, going on after a signal: the error of
// the write that failed, or EIO for one that wrote nothing.

#include "platform/result.h"
#include "platform/system_error.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform::posix {

inline Status write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? last_errno_error() : errno_error(EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace platform::posix
