#include "platform/files.h"
#include "platform/placed_file.h"
#include "platform/system_error.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/temporary_file.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {
namespace {

using win32::UniqueHandle;

// Every file is opened through the handle API, which has no text mode: bytes are bytes, and
// 0x1A ends nothing.
struct HostInputFile final : InputFile {
    HostInputFile(UniqueHandle handle, std::uint64_t size, FILETIME written)
        : handle(std::move(handle)), size(size), written(written)
    {}

    // Never past the length taken at open: bytes that a writer appends meanwhile are not read.
    Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const auto wanted = static_cast<DWORD>(
            std::min<std::uint64_t>({std::uint64_t{buffer.size()}, size - consumed, std::uint64_t{MAXDWORD}}));
        DWORD got = 0;
        if (wanted == 0) {
            return std::size_t{0};
        }
        if (!::ReadFile(handle.get(), buffer.data(), wanted, &got, nullptr)) {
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
        if (!::FileTimeToSystemTime(&written, &universal)
            || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
            return win32::last_system_error();
        }
        return dos_date_time_of({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                                 local.wSecond > 59 ? 59 : local.wSecond});
    }

    UniqueHandle handle;
    std::uint64_t size;
    FILETIME written;
    std::uint64_t consumed = 0;
};

// Whether `path` names the directory that `own` tells of: the same volume and file index.
bool names_directory(std::string_view path, const BY_HANDLE_FILE_INFORMATION& own)
{
    const UniqueHandle handle(::CreateFileW(win32::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    return handle && ::GetFileInformationByHandle(handle.get(), &information)
           && information.dwVolumeSerialNumber == own.dwVolumeSerialNumber
           && information.nFileIndexHigh == own.nFileIndexHigh && information.nFileIndexLow == own.nFileIndexLow;
}

// Runs into one directory take turns on a mutex named after the directory itself; the system
// releases it however the holding process ends. None where no mutex can be made: runs go on
// without taking turns.
win32::HeldMutex take_turn(const BY_HANDLE_FILE_INFORMATION& directory)
{
    const std::wstring name = L"packet-station-tools-output-" + std::to_wstring(directory.dwVolumeSerialNumber) + L"-"
                              + std::to_wstring(directory.nFileIndexHigh) + L"-"
                              + std::to_wstring(directory.nFileIndexLow);
    UniqueHandle turn(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (turn) {
        ::WaitForSingleObject(turn.get(), INFINITE); // an abandoned turn is ours as well
    }
    return win32::HeldMutex(std::move(turn));
}

} // namespace

Result<std::unique_ptr<InputFile>> HostFileService::open_input(std::string_view path)
{
    UniqueHandle handle(::CreateFileW(win32::widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        return win32::last_system_error();
    }
    // Only a file on disk: never a device such as CON or NUL, a pipe, or a directory.
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return Error{ErrorKind::not_a_file, "not a regular file"};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle.get(), &information)) {
        return win32::last_system_error();
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return errno_error(EISDIR, ErrorKind::not_a_file);
    }
    const std::uint64_t size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return std::unique_ptr<InputFile>(
        std::make_unique<HostInputFile>(std::move(handle), size, information.ftLastWriteTime));
}

Result<std::unique_ptr<OutputDirectory>> HostFileService::open_output_directory(std::string_view path,
                                                                                std::string_view input_directory)
{
    auto directory = win32::open_writable_directory(path);
    if (!directory) {
        return directory.error();
    }
    if (names_directory(input_directory, directory->information)) {
        return Error{ErrorKind::is_input_directory, "it is the directory the input comes from"};
    }
    auto turn = take_turn(directory->information);
    return placed_output_directory(win32::temporary_directory(std::move(*directory), std::move(turn)));
}

} // namespace platform
