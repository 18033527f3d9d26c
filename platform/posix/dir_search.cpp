#include "platform/dir_search.h"
#include "platform/dos_rules.h"
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <map>

// With 32-bit directory offsets or inode numbers readdir fails wherever one does not fit, and
// every directory looks empty; the build asks for 64-bit ones on 32-bit targets.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace platform {
namespace {

// DOS name -> host name of every ordinary file in the directory that DOS could name.
std::map<std::string, std::string> scan_directory(const std::string& directory)
{
    std::map<std::string, std::string> entries;
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr) {
        return entries;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view host_name = entry->d_name;
        if (!dos::is_valid_83_name(host_name)) {
            continue;
        }
        struct stat status {};
        if (::fstatat(::dirfd(stream), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        const auto [slot, added] = entries.emplace(dos::upper_ascii(host_name), host_name);
        if (!added && std::string_view(slot->second) > host_name) {
            slot->second = host_name;
        }
    }
    ::closedir(stream);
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
    for (const auto& [dos_name, host_name] : scan_directory(directory)) {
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
