#include "platform/dir_search.h"
#include "platform/dos_rules.h"
#include "platform/win32/system_reason.h"
#include "platform/win32/wide.h"

#include <windows.h>

namespace platform {
namespace {

// Attributes that keep an entry out of a search with attribute 0, as DOS keeps them out.
constexpr DWORD not_ordinary =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

// The entry's attributes as the directory gives them; only a link costs a look at what it
// points to, by which it counts.
bool is_ordinary_file(const std::wstring& directory, const WIN32_FIND_DATAW& entry)
{
    if ((entry.dwFileAttributes & not_ordinary) != 0) {
        return false;
    }
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    const HANDLE target = ::CreateFileW((directory + entry.cFileName).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool file =
        ::GetFileInformationByHandle(target, &information) && (information.dwFileAttributes & not_ordinary) == 0;
    ::CloseHandle(target);
    return file;
}

} // namespace

SearchResult HostDirectorySearch::find_files(std::string_view directory, std::string_view pattern)
{
    SearchResult result;
    const auto search = dos::make_search_template(pattern);
    if (!search) {
        return result;
    }
    // Every entry is listed and matched here under the DOS rules; the system's own wildcards
    // would also match the short aliases of long names.
    const std::wstring prefix = win32::widen(directory) + L'\\';
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = ::FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // Listing a file as a directory fails as a path that is not there; say what it is.
        if (const DWORD attributes = ::GetFileAttributesW(win32::widen(directory).c_str());
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = ERROR_DIRECTORY;
        }
        result.failure = win32::system_reason(error);
        return result;
    }
    do {
        const std::string name = win32::narrow(entry.cFileName);
        if (dos::is_valid_83_name(name) && dos::template_matches(*search, name) && is_ordinary_file(prefix, entry)) {
            result.files.push_back({dos::upper_ascii(name), name});
        }
    } while (::FindNextFileW(listing, &entry));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
        result.failure = win32::system_reason(error);
    }
    ::FindClose(listing);
    order_found_files(result.files);
    return result;
}

} // namespace platform
