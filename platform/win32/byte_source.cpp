/*
 * Supplies raw bytes from a named file or from standard input. Both kinds of source share one read
 * routine, in which a count of zero means the end and an error is kept for real failures. A named
 * file's handle belongs to its source and closes with it, while the standard handle is only
 * borrowed.
 */
#include "platform/byte_source.h"
#include "platform/system_error.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// Reads through the handle API, which has no text mode: bytes are bytes, and 0x1A ends nothing.
// A pipe whose writer is gone has come to its end.
Result<std::size_t> read_handle(HANDLE handle, std::span<unsigned char> buffer)
{
    DWORD got = 0;
    // ReadFile takes a 32-bit count. Without the cap, a buffer of exactly 4 GiB would be cast to 0
    // and the empty read would look like the end of the input.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    if (!::ReadFile(handle, buffer.data(), wanted, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return std::size_t{0};
        }
        return win32::system_error(error);
    }
    return std::size_t{got};
}

struct FileSource final : ByteSource {
    explicit FileSource(win32::UniqueHandle handle) : handle(std::move(handle)) {}
    Result<std::size_t> read(std::span<unsigned char> buffer) override { return read_handle(handle.get(), buffer); }
    win32::UniqueHandle handle;
};

// Without a standard input (a program started detached) there is nothing to read.
struct StandardInput final : ByteSource {
    Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        // Looked up at each read and never closed here, as the handle belongs to the process.
        const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            return std::size_t{0};
        }
        return read_handle(handle, buffer);
    }
};

} // namespace

Result<std::unique_ptr<ByteSource>> HostByteSources::open(std::string_view path)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory open too, so that it can be reported below as a
    // directory; without the flag the open would fail with access denied.
    win32::UniqueHandle handle(
        ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        return win32::last_system_error();
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // Only disk handles are asked for attributes, so pipes and devices pass through as readable
    // sources.
    if (::GetFileType(handle.get()) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle.get(), &information)
        && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return errno_error(EISDIR, ErrorKind::not_a_file);
    }
    return std::unique_ptr<ByteSource>(std::make_unique<FileSource>(std::move(handle)));
}

std::unique_ptr<ByteSource> HostByteSources::standard_input()
{
    return std::make_unique<StandardInput>();
}

} // namespace platform
