#include "platform/win32/temporary_file.h"
#include "platform/win32/wide.h"

#include <mutex>

namespace platform::win32 {
namespace {

// Attempts at a free temporary name before creating is given up.
constexpr int temporary_name_attempts = 100;

// The temporary being written, for the console control handler, which Windows runs on a thread
// of its own when the console is interrupted (Ctrl+C, Ctrl+Break) or closed. Windows has no
// signals; these events are what ends a console program from outside short of killing it.
std::mutex pending_lock;
std::wstring pending_temporary;

BOOL WINAPI remove_pending_temporary(DWORD)
{
    const std::lock_guard<std::mutex> held(pending_lock);
    if (!pending_temporary.empty()) {
        // Opened with FILE_SHARE_DELETE, so it goes as soon as the ending process lets go of it.
        ::DeleteFileW(pending_temporary.c_str());
    }
    return FALSE; // and the default handler ends the process
}

void set_pending(const std::wstring& temporary)
{
    const std::lock_guard<std::mutex> held(pending_lock);
    pending_temporary = temporary;
}

} // namespace

std::wstring directory_path_of(HANDLE directory)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        const bool whole = length < path.size();
        path.resize(length);
        if (whole) {
            break;
        }
    }
    if (path.back() != L'\\') {
        path += L'\\';
    }
    return path;
}

HANDLE create_temporary(const std::wstring& directory, std::string_view name, std::wstring& temporary)
{
    const std::wstring hidden = directory + widen('.' + std::string(name) + '.' + std::to_string(::GetCurrentProcessId()) + '-');
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = hidden + std::to_wstring(attempt);
        set_pending(temporary);
        const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return handle;
        }
        set_pending({});
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    return INVALID_HANDLE_VALUE;
}

void forget_temporary()
{
    set_pending({});
}

void install_console_handler()
{
    [[maybe_unused]] static const bool installed = ::SetConsoleCtrlHandler(remove_pending_temporary, TRUE);
}

} // namespace platform::win32
