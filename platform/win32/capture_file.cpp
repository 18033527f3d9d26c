/*
 * Opens a disk file for appending, creating it when missing, and hands back an object that owns
 * the handle until it goes. Deleting by path needs no open object.
 */
#include "platform/capture_file.h"

#include "platform/win32/handle.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

struct HostAppendFile final : AppendFile {
    explicit HostAppendFile(win32::UniqueHandle file) : file(std::move(file)) {}
    Status append(std::string_view bytes) override
    {
        // WriteFile counts in a DWORD, so 5 GiB goes out as a first request of 4294967295 bytes
        // and then the rest. Empty input succeeds without a write.
        while (!bytes.empty()) {
            DWORD written = 0;
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
            if (!::WriteFile(file.get(), bytes.data(), wanted, &written, nullptr)) {
                return win32::last_system_error();
            }
            bytes.remove_prefix(written);
        }
        return {};
    }
    win32::UniqueHandle file;
};

} // namespace

Result<std::unique_ptr<AppendFile>> HostAppendFiles::open(std::string_view path)
{
    // Append access without general write access puts each write at the file's current end. A link
    // is opened itself, not followed.
    win32::UniqueHandle file(::CreateFileW(win32::widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        return win32::last_system_error();
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return win32::system_error(ERROR_INVALID_PARAMETER);
    }
    return std::unique_ptr<AppendFile>(std::make_unique<HostAppendFile>(std::move(file)));
}

Status HostAppendFiles::remove(std::string_view path)
{
    if (!::DeleteFileW(win32::widen(path).c_str())) {
        return win32::last_system_error();
    }
    return {};
}

} // namespace platform
