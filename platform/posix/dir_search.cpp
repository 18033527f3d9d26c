#include "platform/dir_search.h"
#include "platform/dos_rules.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

// The entry's type as the directory gives it; only a link, or a file system that does not
// say, costs a look at the file itself.
bool is_regular_file(int directory, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG:
        return true;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat status {};
        return ::fstatat(directory, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }
    default:
        return false;
    }
}

} // namespace

SearchResult HostDirectorySearch::find_files(std::string_view directory, std::string_view pattern)
{
    SearchResult result;
    const auto search = dos::make_search_template(pattern);
    if (!search) {
        return result;
    }
    DIR* stream = ::opendir(std::string(directory).c_str());
    if (stream == nullptr) {
        result.failure = std::strerror(errno);
        return result;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) {
                result.failure = std::strerror(errno);
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (dos::is_valid_83_name(name) && dos::template_matches(*search, name)
            && is_regular_file(::dirfd(stream), *entry)) {
            result.files.push_back({dos::upper_ascii(name), std::string(name)});
        }
    }
    ::closedir(stream);
    order_found_files(result.files);
    return result;
}

} // namespace platform
