#include "platform/stop_signals.h"
#include "platform/posix/stop_wait.h"

#include <csignal>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {

constexpr int stop_signal_numbers[] = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t stop_flag = 0;
sigset_t waiting_mask; // the mask inside wait_ready: the stop signals let through
bool held = false;

extern "C" void note_stop(int)
{
    stop_flag = 1;
}

} // namespace

void hold_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int number : stop_signal_numbers) {
        ::sigaction(number, &action, nullptr);
        sigaddset(&stops, number);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Node software starts its programs with SIGCHLD ignored, which survives exec: the kernel
    // would then reap the programs started here before they can be waited for.
    std::signal(SIGCHLD, SIG_DFL);
    ::sigprocmask(SIG_BLOCK, &stops, &waiting_mask);
    for (const int number : stop_signal_numbers) {
        sigdelset(&waiting_mask, number);
    }
    held = true;
}

bool stop_requested()
{
    return stop_flag != 0;
}

int wait_ready(pollfd* fds, nfds_t count, int timeout_ms)
{
    if (stop_flag != 0) {
        errno = EINTR;
        return -1;
    }
    if (!held) {
        return ::poll(fds, count, timeout_ms);
    }
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ::ppoll(fds, count, timeout_ms < 0 ? nullptr : &limit, &waiting_mask);
}

} // namespace platform
