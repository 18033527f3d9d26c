#include "platform/win32/system_reason.h"
#include "platform/system_error.h"
#include "platform/win32/wide.h"

#include <array>
#include <cerrno>
#include <utility>

namespace platform::win32 {
namespace {

// The errors a file or directory service meets, and the errno value POSIX reports for each.
constexpr std::array<std::pair<DWORD, int>, 12> errno_of{{
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
}};

} // namespace

std::string system_reason(DWORD error)
{
    for (const auto& [code, value] : errno_of) {
        if (code == error) {
            return errno_error(value).reason;
        }
    }
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text, length);
    ::LocalFree(text);
    // The system's messages end in a full stop and a line end; a reason is part of a line.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : narrow(message);
}

Error system_error(DWORD error, ErrorKind kind)
{
    return Error{kind, system_reason(error)};
}

Error last_system_error(ErrorKind kind)
{
    return system_error(::GetLastError(), kind);
}

} // namespace platform::win32
