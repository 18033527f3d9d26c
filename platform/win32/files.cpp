#include "platform/dos_rules.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Attempts at a free temporary name before creating is given up.
constexpr int temporary_name_attempts = 100;
// How long a file in use is waited for before it counts as one that cannot be replaced.
constexpr DWORD replace_wait_ms = 2000;
constexpr DWORD replace_retry_ms = 10;

// Every file is opened through the handle API, which has no text mode: bytes are bytes, and
// 0x1A ends nothing.
struct HostInputFile final : InputFile {
    HostInputFile(HANDLE handle, std::uint64_t size, FILETIME written) : handle(handle), size(size), written(written) {}
    ~HostInputFile() override { ::CloseHandle(handle); }
    HostInputFile(const HostInputFile&) = delete;
    HostInputFile& operator=(const HostInputFile&) = delete;

    std::size_t read(std::span<unsigned char> buffer) override
    {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
        if (!::ReadFile(handle, buffer.data(), wanted, &got, nullptr)) {
            failure = win32::system_reason(::GetLastError());
            return 0;
        }
        return got;
    }

    std::string read_failure() const override { return failure; }

    std::uint64_t length() const override { return size; }

    std::optional<std::uint32_t> dos_date_time() const override
    {
        SYSTEMTIME universal{};
        SYSTEMTIME local{};
        // The zone's rules for that date, daylight saving time included, as localtime gives them.
        if (!::FileTimeToSystemTime(&written, &universal) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
            return std::nullopt;
        }
        return dos::pack_date_time({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                                    local.wSecond > 59 ? 59 : local.wSecond});
    }

    HANDLE handle;
    std::uint64_t size;
    FILETIME written;
    std::string failure;
};

// Writes all of `bytes` to the handle; false on any failure (a full disk, a quota).
bool write_all(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Moves `temporary` to `path`, replacing the file there. Unlike a POSIX rename, Windows refuses
// while another process has that file open (a reader sending it, another run replacing it),
// so a file in use is waited for a while.
bool replace_file(const std::wstring& temporary, const std::wstring& path)
{
    for (DWORD waited = 0;; waited += replace_retry_ms) {
        if (::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= replace_wait_ms) {
            return false;
        }
        ::Sleep(replace_retry_ms);
    }
}

// Bytes gather in a buffer of the asked size and go to the temporary file whenever it is full.
struct HostOutputFile final : OutputFile {
    HostOutputFile(HANDLE handle, std::size_t buffer_size, std::wstring temporary, std::wstring path)
        : handle(handle), temporary(std::move(temporary)), path(std::move(path))
    {
        buffer.reserve(buffer_size);
    }
    ~HostOutputFile() override
    {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            ::DeleteFileW(temporary.c_str());
        }
    }
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;

    bool write_bytes(std::string_view bytes) override
    {
        if (failed) {
            return false;
        }
        if (buffer.size() + bytes.size() > buffer.capacity()) {
            failed = !write_all(handle, buffer);
            buffer.clear();
            if (!failed && bytes.size() > buffer.capacity()) {
                failed = !write_all(handle, bytes);
                return !failed;
            }
        }
        if (!failed) {
            buffer.append(bytes);
        }
        return !failed;
    }

    CloseStatus close_into_place() override
    {
        const bool written = !failed && write_all(handle, buffer);
        // The temporary was hidden while it grew; the placed file is an ordinary one.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        const bool shown = ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
        const bool closed = ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        if (!written || !closed) {
            ::DeleteFileW(temporary.c_str());
            return CloseStatus::write_failed;
        }
        if (!shown || !replace_file(temporary, path)) {
            ::DeleteFileW(temporary.c_str());
            return CloseStatus::cannot_place;
        }
        return CloseStatus::ok;
    }

    HANDLE handle;
    std::string buffer;
    std::wstring temporary;
    std::wstring path;
    bool failed = false;
};

// Creates a new hidden file in `directory` under a name of this process beside `name`; none when it cannot be made.
HANDLE create_temporary(std::string_view directory, std::string_view name, std::wstring& temporary)
{
    const std::string hidden = '.' + std::string(name) + '.' + std::to_string(::GetCurrentProcessId()) + '-';
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = win32::widen(join_path(directory, hidden + std::to_string(attempt)));
        const HANDLE handle =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

OpenedInput HostFileService::open_input(std::string_view path)
{
    const HANDLE handle =
        ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {nullptr, OpenStatus::cannot_open, win32::system_reason(::GetLastError())};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        return {nullptr, OpenStatus::cannot_open, win32::system_reason(error)};
    }
    // Only a file on disk: never a directory, a device such as CON or NUL, nor a pipe.
    const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory || ::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return {nullptr, OpenStatus::not_a_file, directory ? std::strerror(EISDIR) : "not a regular file"};
    }
    const std::uint64_t size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return {std::make_unique<HostInputFile>(handle, size, information.ftLastWriteTime), OpenStatus::ok, {}};
}

std::unique_ptr<OutputFile> HostFileService::create_output(std::string_view directory, std::string_view name,
                                                           std::size_t buffer_size)
{
    std::wstring temporary;
    const HANDLE handle = create_temporary(directory, name, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::make_unique<HostOutputFile>(handle, buffer_size, std::move(temporary),
                                            win32::widen(join_path(directory, name)));
}

} // namespace platform
