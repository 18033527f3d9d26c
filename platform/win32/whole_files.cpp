#include "platform/whole_files.h"

#include "platform/dos_rules.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/temporary_file.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

Error system_error(DWORD error)
{
    const bool exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    return Error{exists ? ErrorKind::exists : ErrorKind::system,
                 exists ? std::strerror(EEXIST) : win32::system_reason(error)};
}

Status write_all(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return system_error(::GetLastError());
        }
        bytes.remove_prefix(written);
    }
    return {};
}

// The placed file is an ordinary one (the temporary was hidden while it grew), its time of last
// change from the DOS date and time, read in the zone's rules for that date, as local time is.
Status finish_attributes(HANDLE handle, std::optional<std::uint32_t> dos_date_time)
{
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    const auto when = dos_date_time ? dos::unpack_date_time(*dos_date_time) : std::nullopt;
    if (when) {
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(when->year);
        local.wMonth = static_cast<WORD>(when->month);
        local.wDay = static_cast<WORD>(when->day);
        local.wHour = static_cast<WORD>(when->hour);
        local.wMinute = static_cast<WORD>(when->minute);
        local.wSecond = static_cast<WORD>(when->second);
        SYSTEMTIME universal{};
        FILETIME written{};
        if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) || !::SystemTimeToFileTime(&universal, &written)) {
            return system_error(::GetLastError());
        }
        basic.LastWriteTime.LowPart = written.dwLowDateTime;
        basic.LastWriteTime.HighPart = static_cast<LONG>(written.dwHighDateTime);
    }
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return system_error(::GetLastError());
    }
    return {};
}

// Every file goes into the directory that was opened, by its final path, which the held handle
// keeps valid: opened without FILE_SHARE_DELETE, the directory cannot be renamed meanwhile.
struct HostWholeFileDirectory final : WholeFileDirectory {
    HostWholeFileDirectory(HANDLE directory, std::wstring final_path) : directory(directory), final_path(std::move(final_path)) {}
    ~HostWholeFileDirectory() override { ::CloseHandle(directory); }
    HostWholeFileDirectory(const HostWholeFileDirectory&) = delete;
    HostWholeFileDirectory& operator=(const HostWholeFileDirectory&) = delete;

    Status write_pieces(std::string_view name, std::span<const std::string_view> pieces,
                        std::optional<std::uint32_t> dos_date_time, Existing existing) override
    {
        // One path component: Windows takes '\\' and ':' (a drive, a stream) apart as well as '/'.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string_view::npos) {
            return Error{ErrorKind::system, std::strerror(EINVAL)};
        }
        std::wstring temporary;
        const HANDLE handle = win32::create_temporary(final_path, name, temporary);
        if (handle == INVALID_HANDLE_VALUE) {
            return system_error(::GetLastError());
        }
        Status written;
        for (const auto piece : pieces) {
            if (written) {
                written = write_all(handle, piece);
            }
        }
        if (written) {
            written = finish_attributes(handle, dos_date_time);
        }
        if (!::CloseHandle(handle) && written) {
            written = system_error(::GetLastError());
        }
        if (written) {
            const DWORD flags = existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0;
            if (!::MoveFileExW(temporary.c_str(), (final_path + win32::widen(name)).c_str(), flags)) {
                written = system_error(::GetLastError());
            }
        }
        if (!written) {
            ::DeleteFileW(temporary.c_str());
        }
        win32::forget_temporary();
        return written;
    }

    HANDLE directory;
    std::wstring final_path; ///< ends in a backslash
};

} // namespace

Result<std::unique_ptr<WholeFileDirectory>> HostWholeFiles::open_directory(std::string_view path)
{
    const HANDLE directory =
        ::CreateFileW(win32::widen(path).c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        return system_error(::GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(directory, &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::CloseHandle(directory);
        return system_error(ERROR_DIRECTORY);
    }
    std::wstring final_path = win32::directory_path_of(directory);
    if (final_path.empty()) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(directory);
        return system_error(error);
    }
    win32::install_console_handler();
    return std::unique_ptr<WholeFileDirectory>(std::make_unique<HostWholeFileDirectory>(directory, std::move(final_path)));
}

} // namespace platform
