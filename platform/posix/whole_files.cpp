/*
 * Turns a path into one held descriptor, checked for writing up front, so later files go into that
 * same directory even if the path is renamed.
 */
#include "platform/whole_files.h"

#include "platform/placed_file.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/temporary_file.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace platform {

Result<std::unique_ptr<WholeFileDirectory>> HostWholeFiles::open_directory(std::string_view path)
{
    posix::UniqueFd directory(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        return last_errno_error();
    }
    // Opening read-only proves nothing about writing; AT_EACCESS asks for the effective ids, which
    // file creation goes by, not the real ones.
    if (::faccessat(directory.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return last_errno_error();
    }
    // Reached only after both checks, so a refused directory installs no signal handlers.
    return placed_whole_file_directory(posix::temporary_directory(std::move(directory)));
}

} // namespace platform
