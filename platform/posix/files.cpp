#include "platform/dos_rules.h"
#include "platform/files.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/temporary_file.h"
#include "platform/system_error.h"
#include "platform/write_buffer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// File lengths beyond 2 GiB and file times beyond 2038; the build asks for both on 32-bit targets.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "build with _TIME_BITS=64");

namespace platform {
namespace {

using posix::create_temporary;
using posix::drop_temporary;
using posix::forget_temporary;
using posix::install_signal_handlers;
using posix::SignalsHeld;

struct HostInputFile final : InputFile {
    HostInputFile(posix::UniqueFd descriptor, const struct stat& status) : descriptor(std::move(descriptor)), status(status) {}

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

// Writes all of `bytes` to the descriptor; false on any failure (a full disk, a size limit).
bool write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Bytes gather in a buffer of the asked size and go to the temporary file whenever it is full.
struct HostOutputFile final : OutputFile {
    HostOutputFile(int directory, int descriptor, std::size_t buffer_size, std::string temporary, std::string name)
        : directory(directory), descriptor(descriptor), buffer(buffer_size), temporary(std::move(temporary)),
          name(std::move(name))
    {
    }
    ~HostOutputFile() override
    {
        if (descriptor >= 0) {
            ::close(descriptor);
            const SignalsHeld held;
            drop_temporary(directory, temporary);
        }
    }
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;

    bool write_bytes(std::string_view bytes) override
    {
        return buffer.add(bytes, [this](std::string_view piece) { return write_all(descriptor, piece); });
    }

    CloseStatus close_into_place() override
    {
        const bool written = buffer.flush([this](std::string_view piece) { return write_all(descriptor, piece); });
        const bool closed = ::close(descriptor) == 0;
        descriptor = -1;
        const SignalsHeld held;
        if (!written || !closed) {
            drop_temporary(directory, temporary);
            return CloseStatus::write_failed;
        }
        if (::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
            drop_temporary(directory, temporary);
            return CloseStatus::cannot_place;
        }
        forget_temporary(directory, temporary);
        return CloseStatus::ok;
    }

    int directory;
    int descriptor;
    WriteBuffer buffer;
    std::string temporary;
    std::string name;
};

// Holds the directory open, and with it this run's turn, until it goes.
struct HostOutputDirectory final : OutputDirectory {
    explicit HostOutputDirectory(int descriptor) : descriptor(descriptor) {}
    ~HostOutputDirectory() override { ::close(descriptor); }
    HostOutputDirectory(const HostOutputDirectory&) = delete;
    HostOutputDirectory& operator=(const HostOutputDirectory&) = delete;

    std::unique_ptr<OutputFile> create_output(std::string_view name, std::size_t buffer_size) override
    {
        if (name.empty() || name.find('/') != std::string_view::npos) {
            return nullptr;
        }
        std::string temporary;
        const int file = create_temporary(descriptor, name, temporary);
        if (file < 0) {
            return nullptr;
        }
        return std::make_unique<HostOutputFile>(descriptor, file, buffer_size, std::move(temporary), std::string(name));
    }

    int descriptor;
};

OpenedOutputDirectory cannot_open(int error)
{
    return {nullptr, OutputDirectoryStatus::cannot_open, std::strerror(error)};
}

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

OpenedOutputDirectory HostFileService::open_output_directory(std::string_view path, std::string_view input_directory)
{
    const int descriptor = ::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return cannot_open(errno);
    }
    struct stat own {};
    struct stat input {};
    if (::fstat(descriptor, &own) == 0 && ::stat(std::string(input_directory).c_str(), &input) == 0
        && own.st_dev == input.st_dev && own.st_ino == input.st_ino) {
        ::close(descriptor);
        return {nullptr, OutputDirectoryStatus::is_input_directory, {}};
    }
    if (::faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        ::close(descriptor);
        return cannot_open(error);
    }
    // The turn: an exclusive lock on the directory itself, so no lock file is ever left behind,
    // and the system ends the turn however the process ends. Where the file system keeps no
    // such locks, runs go on without taking turns.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    install_signal_handlers();
    return {std::make_unique<HostOutputDirectory>(descriptor), OutputDirectoryStatus::ok, {}};
}

} // namespace platform
