#include "platform/dir_search.h"
#include "platform/dos_rules.h"
#include "platform/path.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <map>

namespace platform {
namespace {

// Attributes that keep an entry out of a search with attribute 0, as DOS keeps them out.
constexpr DWORD not_ordinary =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

// A link counts by what it points to: a file that can be opened, not a directory.
bool link_target_is_file(const std::wstring &path)
{
    const HANDLE target =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool file =
        ::GetFileInformationByHandle(target, &information) && (information.dwFileAttributes & not_ordinary) == 0;
    ::CloseHandle(target);
    return file;
}

// DOS name -> host name of every ordinary file in the directory that DOS could name.
std::map<std::string, std::string> scan_directory(const std::string &directory)
{
    std::map<std::string, std::string> entries;
    const std::wstring prefix = win32::widen(directory) + L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        const std::string host_name = win32::narrow(found.cFileName);
        if (!dos::is_valid_83_name(host_name) || (found.dwFileAttributes & not_ordinary) != 0) {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            !link_target_is_file(prefix + found.cFileName)) {
            continue;
        }
        const auto [slot, added] = entries.emplace(dos::upper_ascii(host_name), host_name);
        if (!added && slot->second > host_name) {
            slot->second = host_name;
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

} // namespace

std::vector<std::string> HostDirectorySearch::find_files(std::string_view path)
{
    std::vector<std::string> names;
    const auto [directory, pattern] = split_last_component(path);
    const auto search = dos::make_search_template(pattern);
    if (!search) {
        return names;
    }
    for (const auto &[dos_name, host_name] : scan_directory(directory)) {
        if (dos::template_matches(*search, dos_name)) {
            names.push_back(dos_name);
        }
    }
    return names;
}

std::string resolve_dos_path(std::string_view path)
{
    const auto [directory, name] = split_last_component(path);
    const auto entries = scan_directory(directory);
    const auto found = entries.find(dos::upper_ascii(name));
    if (found == entries.end()) {
        return std::string(path);
    }
    return std::string(path.substr(0, path.size() - name.size())) + found->second;
}

} // namespace platform
