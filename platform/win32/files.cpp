#include "platform/dos_rules.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system_error.h"
#include "platform/write_buffer.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/temporary_file.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace platform {
namespace {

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

    // Never past the length taken at open: bytes that a writer appends meanwhile are not read.
    Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const auto wanted = static_cast<DWORD>(
            std::min<std::uint64_t>({std::uint64_t{buffer.size()}, size - consumed, std::uint64_t{MAXDWORD}}));
        DWORD got = 0;
        if (wanted == 0) {
            return std::size_t{0};
        }
        if (!::ReadFile(handle, buffer.data(), wanted, &got, nullptr)) {
            return win32::last_system_error();
        }
        consumed += got;
        return std::size_t{got};
    }

    std::uint64_t length() const override { return size; }

    Result<std::uint32_t> dos_date_time() const override
    {
        SYSTEMTIME universal{};
        SYSTEMTIME local{};
        // The zone's rules for that date, daylight saving time included, as localtime gives them.
        if (!::FileTimeToSystemTime(&written, &universal) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
            return win32::last_system_error();
        }
        return dos_date_time_of({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                                 local.wSecond > 59 ? 59 : local.wSecond});
    }

    HANDLE handle;
    std::uint64_t size;
    FILETIME written;
    std::uint64_t consumed = 0;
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
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || directory ||
            waited >= replace_wait_ms) {
            return false;
        }
        ::Sleep(replace_retry_ms);
    }
}

// Bytes gather in a buffer of the asked size and go to the temporary file whenever it is full.
struct HostOutputFile final : OutputFile {
    HostOutputFile(HANDLE handle, std::size_t buffer_size, std::wstring temporary, std::wstring path)
        : handle(handle), buffer(buffer_size), temporary(std::move(temporary)), path(std::move(path))
    {
    }
    ~HostOutputFile() override
    {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            ::DeleteFileW(temporary.c_str());
        }
        win32::forget_temporary();
    }
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;

    bool write_bytes(std::string_view bytes) override
    {
        return buffer.add(bytes, [this](std::string_view piece) { return write_all(handle, piece); });
    }

    CloseStatus close_into_place() override
    {
        const bool written = buffer.flush([this](std::string_view piece) { return write_all(handle, piece); });
        // The temporary was hidden while it grew; the placed file is an ordinary one.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        const bool shown = ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
        const bool closed = ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        if (!written || !closed) {
            ::DeleteFileW(temporary.c_str());
            win32::forget_temporary();
            return CloseStatus::write_failed;
        }
        if (!shown || !replace_file(temporary, path)) {
            ::DeleteFileW(temporary.c_str());
            win32::forget_temporary();
            return CloseStatus::cannot_place;
        }
        win32::forget_temporary();
        return CloseStatus::ok;
    }

    HANDLE handle;
    WriteBuffer buffer;
    std::wstring temporary;
    std::wstring path;
};

// Opens the directory `path` as a handle; one held without FILE_SHARE_DELETE keeps the directory
// from being renamed or removed, so that its final path names it for as long as it is held.
HANDLE open_directory(std::string_view path, DWORD access, DWORD sharing)
{
    return ::CreateFileW(win32::widen(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct DirectoryIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

std::optional<DirectoryIdentity> identity(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return DirectoryIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// Every file goes into the directory that was opened: by its final path, which the held handle
// keeps valid. Runs into one directory take turns on a mutex named after the directory itself;
// the system releases it however the holding process ends.
struct HostOutputDirectory final : OutputDirectory {
    HostOutputDirectory(HANDLE directory, std::wstring final_path, HANDLE turn)
        : directory(directory), final_path(std::move(final_path)), turn(turn)
    {
    }
    ~HostOutputDirectory() override
    {
        if (turn != nullptr) {
            ::ReleaseMutex(turn);
            ::CloseHandle(turn);
        }
        ::CloseHandle(directory);
    }
    HostOutputDirectory(const HostOutputDirectory&) = delete;
    HostOutputDirectory& operator=(const HostOutputDirectory&) = delete;

    std::unique_ptr<OutputFile> create_output(std::string_view name, std::size_t buffer_size) override
    {
        // One path component: Windows takes '\\' and ':' (a drive, a stream) apart as well as '/'.
        if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) {
            return nullptr;
        }
        std::wstring temporary;
        const HANDLE handle = win32::create_temporary(final_path, name, temporary);
        if (handle == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        return std::make_unique<HostOutputFile>(handle, buffer_size, std::move(temporary),
                                                final_path + win32::widen(name));
    }

    HANDLE directory;
    std::wstring final_path; ///< ends in a backslash
    HANDLE turn;
};

OpenedOutputDirectory cannot_open(DWORD error)
{
    return {nullptr, OutputDirectoryStatus::cannot_open, win32::system_reason(error)};
}

} // namespace

Result<std::unique_ptr<InputFile>> HostFileService::open_input(std::string_view path)
{
    const HANDLE handle =
        ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return win32::last_system_error();
    }
    // Only a file on disk: never a device such as CON or NUL, a pipe, or a directory.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return Error{ErrorKind::not_a_file, "not a regular file"};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        const Error failure = win32::last_system_error();
        ::CloseHandle(handle);
        return failure;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(handle);
        return errno_error(EISDIR, ErrorKind::not_a_file);
    }
    const std::uint64_t size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return std::unique_ptr<InputFile>(std::make_unique<HostInputFile>(handle, size, information.ftLastWriteTime));
}

OpenedOutputDirectory HostFileService::open_output_directory(std::string_view path, std::string_view input_directory)
{
    const HANDLE directory = open_directory(path, FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (directory == INVALID_HANDLE_VALUE) {
        return cannot_open(::GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(directory, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::CloseHandle(directory);
        return cannot_open(ERROR_DIRECTORY);
    }
    const auto own = identity(directory);
    const HANDLE input =
        open_directory(input_directory, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const auto input_identity = input == INVALID_HANDLE_VALUE ? std::nullopt : identity(input);
    if (input != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
    }
    if (own && input_identity && *own == *input_identity) {
        ::CloseHandle(directory);
        return {nullptr, OutputDirectoryStatus::is_input_directory, {}};
    }
    std::wstring final_path = win32::directory_path_of(directory);
    if (final_path.empty()) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(directory);
        return cannot_open(error);
    }
    const std::wstring turn_name = L"packet-station-tools-output-" + std::to_wstring(information.dwVolumeSerialNumber) +
                                   L"-" + std::to_wstring(information.nFileIndexHigh) + L"-" +
                                   std::to_wstring(information.nFileIndexLow);
    const HANDLE turn = ::CreateMutexW(nullptr, FALSE, turn_name.c_str());
    if (turn != nullptr) {
        ::WaitForSingleObject(turn, INFINITE); // an abandoned turn is ours as well
    }
    win32::install_console_handler();
    return {
        std::make_unique<HostOutputDirectory>(directory, std::move(final_path), turn), OutputDirectoryStatus::ok, {}};
}

} // namespace platform
