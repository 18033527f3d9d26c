#pragma once
// The host's side of the files placed whole (placed_file.h): a directory held open as a handle
// and written into by its final path, which the held handle keeps valid; each temporary is made
// new and hidden and moved into place; and the console handler that removes the one guarded
// temporary should the console be interrupted (Ctrl+C, Ctrl+Break) or closed while it exists.
// One temporary is guarded at a time.

#include "platform/placed_file.h"
#include "platform/win32/handle.h"

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::win32 {

/// A directory open for files to be written into.
struct WritableDirectory {
    UniqueHandle handle;                    ///< held without FILE_SHARE_DELETE: it cannot be renamed meanwhile
    BY_HANDLE_FILE_INFORMATION information; ///< its volume and file index among them
    std::wstring final_path;                ///< ends in a backslash
};

/// Opens the directory `path` to write files into; "Not a directory" when it is a file.
Result<WritableDirectory> open_writable_directory(std::string_view path);

/// `directory`, for its temporaries from now on; `turn` is held with it. The first call of the
/// process installs the console handler.
std::unique_ptr<TemporaryDirectory> temporary_directory(WritableDirectory directory, HeldMutex turn = {});

} // namespace platform::win32
