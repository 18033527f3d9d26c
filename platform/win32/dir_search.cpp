#include "platform/dir_search.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/wide.h"

#include <windows.h>

namespace platform {
namespace {

// Attributes that keep an entry out of a search with attribute 0, as DOS keeps them out.
constexpr DWORD not_ordinary =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

// The entry's attributes as the directory gives them; only a link costs a look at what it
// points to, by which it counts. A name that Windows takes for a device opens the device, not
// the entry, so such an entry could never be served.
bool is_ordinary_file(const std::wstring& directory, const WIN32_FIND_DATAW& entry, std::string_view name)
{
    if ((entry.dwFileAttributes & not_ordinary) != 0 || dos::names_device(name)) {
        return false;
    }
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    const win32::UniqueHandle target(::CreateFileW((directory + entry.cFileName).c_str(), FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    return target && ::GetFileInformationByHandle(target.get(), &information)
           && (information.dwFileAttributes & not_ordinary) == 0;
}

// The failure of listing `directory`: listing a file as a directory fails as a path that is
// not there; say what it is.
Error listing_error(std::string_view directory, DWORD error)
{
    if (const DWORD attributes = ::GetFileAttributesW(win32::widen(directory).c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
    }
    return win32::system_error(error);
}

} // namespace

Status HostDirectorySearch::list_files(std::string_view directory, ListingSink& sink)
{
    // Every entry is listed here and matched by the sink under the DOS rules; the system's own
    // wildcards would also match the short aliases of long names.
    const std::wstring prefix = win32::widen(directory) + L'\\';
    WIN32_FIND_DATAW entry{};
    const win32::UniqueFindHandle listing(::FindFirstFileExW(
        (prefix + L'*').c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!listing) {
        return listing_error(directory, ::GetLastError());
    }
    do {
        const std::string name = win32::narrow(entry.cFileName);
        if (sink.wants(name) && is_ordinary_file(prefix, entry, name)) {
            sink.take(name);
        }
    } while (::FindNextFileW(listing.get(), &entry));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
        return win32::system_error(error);
    }
    return {};
}

} // namespace platform
