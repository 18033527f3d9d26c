#include "platform/dos_rules.h"
#include "platform/files.h"
#include "platform/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace platform {
namespace {

// Attempts at a free temporary name before creating is given up.
constexpr int temporary_name_attempts = 100;

struct HostInputFile final : InputFile {
    HostInputFile(int descriptor, const struct stat& status) : descriptor(descriptor), status(status) {}
    ~HostInputFile() override { ::close(descriptor); }
    HostInputFile(const HostInputFile&) = delete;
    HostInputFile& operator=(const HostInputFile&) = delete;

    std::size_t read(std::span<unsigned char> buffer) override
    {
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                failure = std::strerror(errno);
                return 0;
            }
        }
    }

    std::string read_failure() const override { return failure; }

    std::uint64_t length() const override { return static_cast<std::uint64_t>(status.st_size); }

    std::optional<std::uint32_t> dos_date_time() const override
    {
        std::tm local{};
        if (::localtime_r(&status.st_mtime, &local) == nullptr) {
            return std::nullopt;
        }
        return dos::pack_date_time({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec});
    }

    int descriptor;
    struct stat status;
    std::string failure;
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
    HostOutputFile(int descriptor, std::size_t buffer_size, std::string temporary, std::string path)
        : descriptor(descriptor), temporary(std::move(temporary)), path(std::move(path))
    {
        buffer.reserve(buffer_size);
    }
    ~HostOutputFile() override
    {
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(temporary.c_str());
        }
    }
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;

    bool write_bytes(std::string_view bytes) override
    {
        if (failed) {
            return false;
        }
        if (buffer.size() + bytes.size() > buffer.capacity()) {
            failed = !write_all(descriptor, buffer);
            buffer.clear();
            if (!failed && bytes.size() > buffer.capacity()) {
                failed = !write_all(descriptor, bytes);
                return !failed;
            }
        }
        if (!failed) {
            buffer.append(bytes);
        }
        return !failed;
    }

    CloseStatus close_into_place() override
    {
        const bool written = !failed && write_all(descriptor, buffer);
        const bool closed = ::close(descriptor) == 0;
        descriptor = -1;
        if (!written || !closed) {
            ::unlink(temporary.c_str());
            return CloseStatus::write_failed;
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return CloseStatus::cannot_place;
        }
        return CloseStatus::ok;
    }

    int descriptor;
    std::string buffer;
    std::string temporary;
    std::string path;
    bool failed = false;
};

// Creates a new file in `directory` under a hidden name of this process beside `name`; -1 when none can be made.
int create_temporary(std::string_view directory, std::string_view name, std::string& temporary)
{
    const std::string hidden = '.' + std::string(name) + '.' + std::to_string(::getpid()) + '-';
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = join_path(directory, hidden + std::to_string(attempt));
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

} // namespace

OpenedInput HostFileService::open_input(std::string_view path)
{
    const int descriptor = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return {nullptr, OpenStatus::cannot_open, std::strerror(errno)};
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return {nullptr, OpenStatus::cannot_open, std::strerror(error)};
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {nullptr, OpenStatus::not_a_file, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file"};
    }
    return {std::make_unique<HostInputFile>(descriptor, status), OpenStatus::ok, {}};
}

std::unique_ptr<OutputFile> HostFileService::create_output(std::string_view directory, std::string_view name,
                                                           std::size_t buffer_size)
{
    std::string temporary;
    const int descriptor = create_temporary(directory, name, temporary);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::make_unique<HostOutputFile>(descriptor, buffer_size, std::move(temporary), join_path(directory, name));
}

} // namespace platform
