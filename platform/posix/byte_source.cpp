/*
 * Gives callers bytes from a named file or from standard input through one interface. Both kinds
 * of source pass their reads to the same retry loop, so they treat interruptions and non-blocking
 * descriptors alike. They differ in ownership: a file is closed with its source, standard input is
 * left open.
 */
#include "platform/byte_source.h"
#include "platform/posix/descriptor.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// Reads a descriptor. One left non-blocking by whoever handed it over is waited for, not
// taken for an error.
Result<std::size_t> read_descriptor(int descriptor, std::span<unsigned char> buffer)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        // Zero is passed on as a success: it means the end of the input, or an empty buffer.
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Waits without a time limit. The result can be ignored, since the loop reads again
            // whatever ended the wait.
            pollfd ready{descriptor, POLLIN, 0};
            ::poll(&ready, 1, -1);
        } else if (errno != EINTR) {
            return last_errno_error();
        }
    }
}

struct FileSource final : ByteSource {
    explicit FileSource(posix::UniqueFd file) : file(std::move(file)) {}
    Result<std::size_t> read(std::span<unsigned char> buffer) override { return read_descriptor(file.get(), buffer); }
    posix::UniqueFd file;
};

struct StandardInput final : ByteSource {
    Result<std::size_t> read(std::span<unsigned char> buffer) override { return read_descriptor(STDIN_FILENO, buffer); }
};

} // namespace

Result<std::unique_ptr<ByteSource>> HostByteSources::open(std::string_view path)
{
    posix::UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return last_errno_error();
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return last_errno_error();
    }
    // A directory opens for reading without complaint and only fails at the first read, so it is
    // turned away here.
    if (S_ISDIR(status.st_mode)) {
        return errno_error(EISDIR, ErrorKind::not_a_file);
    }
    return std::unique_ptr<ByteSource>(std::make_unique<FileSource>(std::move(file)));
}

std::unique_ptr<ByteSource> HostByteSources::standard_input()
{
    return std::make_unique<StandardInput>();
}

} // namespace platform
