#include "platform/posix/temporary_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

namespace platform::posix {
namespace {

// Attempts at a free temporary name before creating is given up.
constexpr int temporary_name_attempts = 100;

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

// Called with the guarded signals held.
void guard_temporary(int directory, const std::string& temporary)
{
    std::copy(temporary.begin(), temporary.end(), pending_name.begin());
    pending_name[temporary.size()] = '\0';
    pending_directory = directory;
}

} // namespace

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

SignalsHeld::SignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : guarded_signals) {
        sigaddset(&held, signal_number);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &saved);
}

SignalsHeld::~SignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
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

} // namespace platform::posix
