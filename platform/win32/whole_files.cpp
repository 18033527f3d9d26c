/*
 * Joins two steps: the directory is opened for writing, then its handle moves into the object that
 * places files; an open failure returns unchanged.
 */
#include "platform/whole_files.h"

#include "platform/placed_file.h"
#include "platform/win32/temporary_file.h"

namespace platform {

Result<std::unique_ptr<WholeFileDirectory>> HostWholeFiles::open_directory(std::string_view path)
{
    auto directory = win32::open_writable_directory(path);
    if (!directory) {
        return directory.error();
    }
    return placed_whole_file_directory(win32::temporary_directory(std::move(*directory)));
}

} // namespace platform
