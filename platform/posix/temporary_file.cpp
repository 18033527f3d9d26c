#include "platform/posix/temporary_file.h"
#include "platform/dos_rules.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <vector>

namespace platform::posix {
namespace {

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

// Called with the guarded signals held.
void guard(int directory, const std::string& temporary)
{
    std::copy(temporary.begin(), temporary.end(), pending_name.begin());
    pending_name[temporary.size()] = '\0';
    pending_directory = directory;
}

// Called with the guarded signals held.
void forget(int directory, const std::string& temporary)
{
    if (pending_directory == directory && temporary == pending_name.data()) {
        pending_directory = -1;
    }
}

// The time of last change from a DOS date and time in local time; access time stays.
Status set_modified(int descriptor, std::uint32_t dos_date_time)
{
    const auto when = dos::unpack_date_time(dos_date_time);
    if (!when) {
        return {};
    }
    std::tm local{};
    local.tm_year = when->year - 1900;
    local.tm_mon = when->month - 1;
    local.tm_mday = when->day;
    local.tm_hour = when->hour;
    local.tm_min = when->minute;
    local.tm_sec = when->second;
    local.tm_isdst = -1; // the zone's rules for that date say whether summer time applied
    const std::time_t seconds = std::mktime(&local);
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    if (seconds == static_cast<std::time_t>(-1) || ::futimens(descriptor, times) != 0) {
        return last_errno_error();
    }
    return {};
}

struct DescriptorFile final : HostFile {
    explicit DescriptorFile(UniqueFd descriptor) : descriptor(std::move(descriptor)) {}

    // Every piece, in as few calls as the system takes them in.
    Status write(std::span<const std::string_view> pieces) override
    {
        std::vector<iovec> vectors;
        for (const auto piece : pieces) {
            if (!piece.empty()) {
                vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
            }
        }
        std::size_t next = 0;
        while (next < vectors.size()) {
            const auto count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
            ssize_t written = ::writev(descriptor.get(), &vectors[next], count);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                return last_errno_error();
            }
            if (written == 0) {
                return errno_error(EIO);
            }
            for (; written > 0; ++next) {
                const auto taken = static_cast<std::size_t>(written);
                if (taken < vectors[next].iov_len) {
                    vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + taken;
                    vectors[next].iov_len -= taken;
                    break;
                }
                written -= static_cast<ssize_t>(vectors[next].iov_len);
            }
        }
        return {};
    }

    Status close(std::optional<std::uint32_t> dos_date_time) override
    {
        if (dos_date_time) {
            if (Status set = set_modified(descriptor.get(), *dos_date_time); !set) {
                return set;
            }
        }
        return close_checked(descriptor);
    }

    UniqueFd descriptor;
};

// Puts the temporary under `name`. Without replacing: a rename that refuses an existing name, or
// where the file system has none, a hard link (which refuses one too) and the temporary's removal.
int rename_into_place(int directory, const std::string& temporary, const std::string& name, Existing existing)
{
    if (existing == Existing::replace) {
        return ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0 ? 0 : errno;
    }
    if (::renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (::linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(directory, temporary.c_str(), 0);
    return 0;
}

struct HeldDirectory final : TemporaryDirectory {
    explicit HeldDirectory(UniqueFd directory) : directory(std::move(directory)) {}

    Result<std::unique_ptr<HostFile>> create_guarded(const std::string& temporary) override
    {
        // The name must fit where the handler finds it.
        if (temporary.size() >= pending_name.size()) {
            return errno_error(ENAMETOOLONG);
        }
        const SignalsHeld held;
        UniqueFd file(::openat(directory.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file) {
            return last_errno_error(errno == EEXIST ? ErrorKind::exists : ErrorKind::system);
        }
        guard(directory.get(), temporary);
        return std::unique_ptr<HostFile>(std::make_unique<DescriptorFile>(std::move(file)));
    }

    Status place(const std::string& temporary, const std::string& name, Existing existing) override
    {
        const SignalsHeld held;
        if (const int error = rename_into_place(directory.get(), temporary, name, existing); error != 0) {
            return errno_error(error, error == EEXIST ? ErrorKind::exists : ErrorKind::system);
        }
        forget(directory.get(), temporary);
        return {};
    }

    void remove(const std::string& temporary) override
    {
        const SignalsHeld held;
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        forget(directory.get(), temporary);
    }

    std::string_view separators() const override { return "/"; }

    unsigned long process_id() const override { return static_cast<unsigned long>(::getpid()); }

    UniqueFd directory;
};

} // namespace

std::unique_ptr<TemporaryDirectory> temporary_directory(UniqueFd directory)
{
    install_signal_handlers();
    return std::make_unique<HeldDirectory>(std::move(directory));
}

} // namespace platform::posix
