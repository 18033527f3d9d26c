#include "platform/dir_search.h"
#include "platform/posix/descriptor.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

// With 32-bit directory offsets or inode numbers readdir fails wherever one does not fit, and
// every directory looks empty; the build asks for 64-bit ones on 32-bit targets.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8, "build with _FILE_OFFSET_BITS=64");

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

Status HostDirectorySearch::list_files(std::string_view directory, ListingSink& sink)
{
    const posix::UniqueDir stream(::opendir(std::string(directory).c_str()));
    if (!stream) {
        return last_errno_error();
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            return errno == 0 ? Status() : last_errno_error();
        }
        const std::string_view name = entry->d_name;
        if (sink.wants(name) && is_regular_file(::dirfd(stream.get()), *entry)) {
            sink.take(name);
        }
    }
}

} // namespace platform
