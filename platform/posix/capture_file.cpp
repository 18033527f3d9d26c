#include "platform/capture_file.h"

#include "platform/posix/descriptor.h"
#include "platform/posix/write_all.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

struct HostAppendFile final : AppendFile {
    explicit HostAppendFile(posix::UniqueFd file) : file(std::move(file)) {}
    Status append(std::string_view bytes) override { return posix::write_all(file.get(), bytes); }
    posix::UniqueFd file;
};

} // namespace

Result<std::unique_ptr<AppendFile>> HostAppendFiles::open(std::string_view path)
{
    posix::UniqueFd file(
        ::open(std::string(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!file) {
        return last_errno_error();
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return last_errno_error();
    }
    if (!S_ISREG(status.st_mode)) {
        return errno_error(EINVAL, ErrorKind::not_a_file);
    }
    // Opened without blocking so that a FIFO put in its place cannot hold the run; a regular
    // file is written as usual.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return last_errno_error();
    }
    return std::unique_ptr<AppendFile>(std::make_unique<HostAppendFile>(std::move(file)));
}

Status HostAppendFiles::remove(std::string_view path)
{
    if (::unlink(std::string(path).c_str()) != 0) {
        return last_errno_error();
    }
    return {};
}

} // namespace platform
