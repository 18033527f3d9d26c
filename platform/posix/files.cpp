#include "platform/files.h"
#include "platform/placed_file.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/temporary_file.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

// File lengths beyond 2 GiB and file times beyond 2038; the build asks for both on 32-bit targets.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "build with _TIME_BITS=64");

namespace platform {
namespace {

struct HostInputFile final : InputFile {
    HostInputFile(posix::UniqueFd descriptor, const struct stat& status)
        : descriptor(std::move(descriptor)), status(status)
    {}

    // Never past the length taken at open: bytes that a writer appends meanwhile are not read.
    Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length() - consumed));
        if (wanted == 0) {
            return std::size_t{0};
        }
        for (;;) {
            const ssize_t got = ::read(descriptor.get(), buffer.data(), wanted);
            if (got >= 0) {
                consumed += static_cast<std::uint64_t>(got);
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                return last_errno_error();
            }
        }
    }

    std::uint64_t length() const override { return static_cast<std::uint64_t>(status.st_size); }

    Result<std::uint32_t> dos_date_time() const override
    {
        std::tm local{};
        if (::localtime_r(&status.st_mtime, &local) == nullptr) {
            return last_errno_error();
        }
        return dos_date_time_of({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                 local.tm_sec > 59 ? 59 : local.tm_sec});
    }

    posix::UniqueFd descriptor;
    struct stat status;
    std::uint64_t consumed = 0;
};

} // namespace

Result<std::unique_ptr<InputFile>> HostFileService::open_input(std::string_view path)
{
    // Without waiting: a FIFO or a device put under the name would otherwise block the open.
    posix::UniqueFd descriptor(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!descriptor || ::fstat(descriptor.get(), &status) != 0) {
        return last_errno_error();
    }
    if (S_ISDIR(status.st_mode)) {
        return errno_error(EISDIR, ErrorKind::not_a_file);
    }
    if (!S_ISREG(status.st_mode)) {
        return Error{ErrorKind::not_a_file, "not a regular file"};
    }
    const int flags = ::fcntl(descriptor.get(), F_GETFL);
    if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return last_errno_error();
    }
    return std::unique_ptr<InputFile>(std::make_unique<HostInputFile>(std::move(descriptor), status));
}

Result<std::unique_ptr<OutputDirectory>> HostFileService::open_output_directory(std::string_view path,
                                                                                std::string_view input_directory)
{
    posix::UniqueFd directory(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        return last_errno_error();
    }
    struct stat own {};
    struct stat input {};
    if (::fstat(directory.get(), &own) == 0 && ::stat(std::string(input_directory).c_str(), &input) == 0
        && own.st_dev == input.st_dev && own.st_ino == input.st_ino) {
        return Error{ErrorKind::is_input_directory, "it is the directory the input comes from"};
    }
    if (::faccessat(directory.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return last_errno_error();
    }
    // The turn: an exclusive lock on the directory itself, so no lock file is ever left behind,
    // and the system ends the turn however the process ends. Where the file system keeps no
    // such locks, runs go on without taking turns.
    while (::flock(directory.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    return placed_output_directory(posix::temporary_directory(std::move(directory)));
}

} // namespace platform
