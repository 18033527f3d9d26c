#include "platform/stop_signals.h"
#include "platform/posix/stop_wait.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace platform {
namespace {

constexpr int stop_signal_numbers[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

volatile std::sig_atomic_t stop_flag = 0;
sigset_t stop_signals; // held back outside the waits
sigset_t waiting_mask; // the mask inside wait_ready: nothing held
bool held = false;

extern "C" void note_stop(int)
{
    stop_flag = 1;
}

// The alarm only cuts a write short; there is nothing to note.
extern "C" void end_wait(int) {}

void catch_alarm()
{
    static bool caught = false;
    if (!caught) {
        struct sigaction action {};
        action.sa_handler = end_wait;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, nullptr);
        caught = true;
    }
}

// A stop signal that came while the descriptors were ready: ppoll then returns with the mask
// restored before the signal is delivered, so it would stay pending for as long as they stay
// ready. Taken here without waiting.
bool take_pending_stop()
{
    const timespec now{0, 0};
    if (::sigtimedwait(&stop_signals, nullptr, &now) > 0) {
        stop_flag = 1;
    }
    return stop_flag != 0;
}

} // namespace

void hold_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    sigemptyset(&stop_signals);
    // Installed whatever the caller handed over, also over a signal it set to be ignored.
    for (const int number : stop_signal_numbers) {
        ::sigaction(number, &action, nullptr);
        sigaddset(&stop_signals, number);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Node software starts its programs with SIGCHLD ignored, which survives exec: the kernel
    // would then reap the programs started here before they can be waited for.
    std::signal(SIGCHLD, SIG_DFL);
    catch_alarm();
    // The mask is set whole: a signal the caller left blocked is not inherited.
    sigemptyset(&waiting_mask);
    ::sigprocmask(SIG_SETMASK, &stop_signals, nullptr);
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
    const int ready = ::ppoll(fds, count, timeout_ms < 0 ? nullptr : &limit, &waiting_mask);
    if (ready >= 0 && take_pending_stop()) {
        errno = EINTR;
        return -1;
    }
    return ready;
}

ssize_t write_within_wait(int descriptor, const char* bytes, std::size_t size)
{
    if (stop_flag != 0) {
        errno = EINTR;
        return -1;
    }
    catch_alarm();
    // The alarm is never blocked: it can only come while the write waits, and is gone after it.
    const itimerval limit{{0, 0}, {write_wait_ms / 1000, (write_wait_ms % 1000) * 1000}};
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &limit, nullptr);
    const ssize_t done = ::write(descriptor, bytes, size);
    const int error = errno;
    ::setitimer(ITIMER_REAL, &off, nullptr);
    errno = error;
    return done;
}

} // namespace platform
