#include "platform/dos_rules.h"
#include "platform/files.h"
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

// Attempts at a free temporary name before creating is given up.
constexpr int temporary_name_attempts = 100;

struct HostInputFile final : InputFile {
    HostInputFile(int descriptor, const struct stat& status) : descriptor(descriptor), status(status) {}
    ~HostInputFile() override { ::close(descriptor); }
    HostInputFile(const HostInputFile&) = delete;
    HostInputFile& operator=(const HostInputFile&) = delete;

    // Never past the length taken at open: bytes that a writer appends meanwhile are not read.
    std::size_t read(std::span<unsigned char> buffer) override
    {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length() - consumed));
        if (wanted == 0) {
            return 0;
        }
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer.data(), wanted);
            if (got >= 0) {
                consumed += static_cast<std::uint64_t>(got);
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
    std::uint64_t consumed = 0;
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

// The signals after which a half-written temporary must not stay behind.
constexpr std::array<int, 3> guarded_signals{SIGTERM, SIGINT, SIGHUP};

// The temporary being written, for the signal handler: set and cleared only while the guarded
// signals are blocked, so that the handler sees a whole name or none.
volatile std::sig_atomic_t pending_directory = -1;
std::array<char, NAME_MAX + 1> pending_name{};

void remove_pending_temporary(int signal_number)
{
    if (pending_directory >= 0) {
        ::unlinkat(pending_directory, pending_name.data(), 0);
    }
    // Installed for one delivery (SA_RESETHAND) and not blocking its own signal (SA_NODEFER):
    // raised again, the signal ends the process as if it had never been caught.
    ::raise(signal_number);
}

// Once per process. A signal set to be ignored, or caught by someone else, is left as it is.
void install_signal_handlers()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (const int signal_number : guarded_signals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = remove_pending_temporary;
        sigemptyset(&action.sa_mask);
        for (const int other : guarded_signals) {
            if (other != signal_number) {
                sigaddset(&action.sa_mask, other);
            }
        }
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal_number, &action, nullptr);
    }
}

// Holds the guarded signals back while it lives; one that comes meanwhile is delivered after.
struct SignalsHeld {
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : guarded_signals) {
            sigaddset(&held, signal_number);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &saved);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    sigset_t saved;
};

// These three are called with the guarded signals held.
void guard_temporary(int directory, const std::string& temporary)
{
    std::copy(temporary.begin(), temporary.end(), pending_name.begin());
    pending_name[temporary.size()] = '\0';
    pending_directory = directory;
}
void forget_temporary(int directory, const std::string& temporary)
{
    if (pending_directory == directory && temporary == pending_name.data()) {
        pending_directory = -1;
    }
}
void drop_temporary(int directory, const std::string& temporary)
{
    ::unlinkat(directory, temporary.c_str(), 0);
    forget_temporary(directory, temporary);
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

// Creates a new file beside `name` under a hidden name of this process; -1 when none can be made.
int create_temporary(int directory, std::string_view name, std::string& temporary)
{
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        std::array<char, NAME_MAX + 1> text{};
        const int length = std::snprintf(text.data(), text.size(), ".%.*s.%ld-%d", static_cast<int>(name.size()),
                                         name.data(), static_cast<long>(::getpid()), attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
            return -1;
        }
        temporary.assign(text.data(), static_cast<std::size_t>(length));
        const SignalsHeld held;
        const int descriptor = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            guard_temporary(directory, temporary);
        }
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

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

OpenedInput HostFileService::open_input(std::string_view path)
{
    // Without waiting: a FIFO or a device put under the name would otherwise block the open.
    const int descriptor = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(descriptor);
        return {nullptr, OpenStatus::cannot_open, std::strerror(error)};
    }
    return {std::make_unique<HostInputFile>(descriptor, status), OpenStatus::ok, {}};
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
