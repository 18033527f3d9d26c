#include "platform/win32/temporary_file.h"
#include "platform/dos_rules.h"
#include "platform/system_error.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/wide.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace platform::win32 {
namespace {

// How long a file in use is waited for before it counts as one that cannot be replaced.
constexpr DWORD replace_wait_ms = 2000;
constexpr DWORD replace_retry_ms = 10;

// The temporary being written, for the console control handler, which Windows runs on a thread
// of its own when the console is interrupted (Ctrl+C, Ctrl+Break) or closed. Windows has no
// signals; these events are what ends a console program from outside short of killing it. The
// lock is held while a temporary is made, placed or removed together with its guard, so that
// the handler comes before or after each such step, never within it.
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

Error move_error(DWORD error)
{
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return errno_error(EEXIST, ErrorKind::exists);
    }
    return system_error(error);
}

// Moves `temporary` to `path`, replacing the file there. Unlike a POSIX rename, Windows refuses
// while another process has that file open (a reader sending it, another run replacing it), so
// a file in use is waited for a while.
Status replace_file(const std::wstring& temporary, const std::wstring& path)
{
    for (DWORD waited = 0;; waited += replace_retry_ms) {
        if (::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return {};
        }
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || directory
            || waited >= replace_wait_ms) {
            return move_error(error);
        }
        ::Sleep(replace_retry_ms);
    }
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
        if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal)
            || !::SystemTimeToFileTime(&universal, &written)) {
            return last_system_error();
        }
        basic.LastWriteTime.LowPart = written.dwLowDateTime;
        basic.LastWriteTime.HighPart = static_cast<LONG>(written.dwHighDateTime);
    }
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return last_system_error();
    }
    return {};
}

// Every file is written through the handle API, which has no text mode: bytes are bytes.
struct HandleFile final : HostFile {
    explicit HandleFile(UniqueHandle handle) : handle(std::move(handle)) {}

    Status write(std::span<const std::string_view> pieces) override
    {
        for (auto bytes : pieces) {
            while (!bytes.empty()) {
                DWORD written = 0;
                const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
                if (!::WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) {
                    return last_system_error();
                }
                if (written == 0) {
                    return errno_error(EIO);
                }
                bytes.remove_prefix(written);
            }
        }
        return {};
    }

    Status close(std::optional<std::uint32_t> dos_date_time) override
    {
        if (Status finished = finish_attributes(handle.get(), dos_date_time); !finished) {
            return finished;
        }
        return close_checked(handle);
    }

    UniqueHandle handle;
};

// Every file goes into the directory that was opened, by its final path, which the held handle
// keeps valid.
struct HeldDirectory final : TemporaryDirectory {
    HeldDirectory(WritableDirectory directory, HeldMutex turn) : directory(std::move(directory)), turn(std::move(turn))
    {}

    Result<std::unique_ptr<HostFile>> create_guarded(const std::string& temporary) override
    {
        const std::wstring path = directory.final_path + widen(temporary);
        const std::lock_guard<std::mutex> held(pending_lock);
        UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            return system_error(error, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? ErrorKind::exists
                                                                                                   : ErrorKind::system);
        }
        pending_temporary = path;
        return std::unique_ptr<HostFile>(std::make_unique<HandleFile>(std::move(file)));
    }

    Status place(const std::string& temporary, const std::string& name, Existing existing) override
    {
        const std::wstring from = directory.final_path + widen(temporary);
        const std::wstring to = directory.final_path + widen(name);
        const std::lock_guard<std::mutex> held(pending_lock);
        if (existing == Existing::replace) {
            if (Status replaced = replace_file(from, to); !replaced) {
                return replaced;
            }
        } else if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) {
            return move_error(::GetLastError());
        }
        pending_temporary.clear();
        return {};
    }

    void remove(const std::string& temporary) override
    {
        const std::lock_guard<std::mutex> held(pending_lock);
        ::DeleteFileW((directory.final_path + widen(temporary)).c_str());
        pending_temporary.clear();
    }

    std::string_view separators() const override { return "/\\:"; }

    unsigned long process_id() const override { return ::GetCurrentProcessId(); }

    WritableDirectory directory;
    HeldMutex turn;
};

// The final path of the open directory `directory`, ending in a backslash.
Result<std::wstring> final_path_of(HANDLE directory)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return last_system_error();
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

} // namespace

Result<WritableDirectory> open_writable_directory(std::string_view path)
{
    WritableDirectory directory{
        UniqueHandle(::CreateFileW(
            widen(path).c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
        {},
        {}};
    if (!directory.handle) {
        return last_system_error();
    }
    if (!::GetFileInformationByHandle(directory.handle.get(), &directory.information)
        || (directory.information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return system_error(ERROR_DIRECTORY);
    }
    auto final_path = final_path_of(directory.handle.get());
    if (!final_path) {
        return final_path.error();
    }
    directory.final_path = std::move(*final_path);
    return directory;
}

std::unique_ptr<TemporaryDirectory> temporary_directory(WritableDirectory directory, HeldMutex turn)
{
    [[maybe_unused]] static const bool installed = ::SetConsoleCtrlHandler(remove_pending_temporary, TRUE);
    return std::make_unique<HeldDirectory>(std::move(directory), std::move(turn));
}

} // namespace platform::win32
