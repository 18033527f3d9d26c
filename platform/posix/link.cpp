#include "platform/link.h"
#include "platform/posix/stop_wait.h"
#include "platform/stop_signals.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_block = 4096;
// A terminal does not always wake a writer when it has room again, and a socket or a pipe
// tells of room only when there is much of it: a wait for the link looks again this often.
constexpr int recheck_ms = 100;
// What one write on a link but a socket offers at most.
constexpr std::size_t write_block = 65536;
// What the kernel may hold for the remote, so that after //CUT little more reaches it: on TCP
// what it has not sent yet (what is on its way besides is bounded by the remote's window) ...
constexpr int tcp_unsent_max = 32768;
// ... on any other socket its send buffer, as asked of the kernel (which keeps twice that, its
// own bookkeeping included).
constexpr int socket_send_buffer = 16384;
// The end of a session looks whether all that was sent has reached the remote after 1 ms,
// then ever less often, up to this.
constexpr int finish_poll_max_ms = 64;
// What the end of a session reads of the remote's input at most, on a link without TCP's reset.
constexpr std::size_t finish_drain_max = 65536;

int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool is_socket(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool is_pipe(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode);
}

// TCP alone tells how much of what was sent the remote has not acknowledged yet.
bool is_tcp(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t type_length = sizeof type;
    return ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0
           && (address.ss_family == AF_INET || address.ss_family == AF_INET6)
           && ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM;
}

// What the kernel holds of ours for the remote: a socket's send queue (on some kinds of socket
// its free room instead; what counts is that it changes), a pipe's content; -1 where it tells
// nothing (a terminal).
int queued_for_remote(const HostLink& link)
{
    int amount = 0;
    const unsigned long request = link.output_is_socket ? TIOCOUTQ : link.output_is_pipe ? FIONREAD : 0;
    return request != 0 && ::ioctl(link.output, request, &amount) == 0 ? amount : -1;
}

// How much a write on a socket link may offer: on TCP what the bound leaves of the unsent
// bytes; on another socket, what fits.
std::size_t socket_room(const HostLink& link)
{
    int unsent = 0;
    if (!link.output_is_tcp || ::ioctl(link.output, SIOCOUTQNSD, &unsent) != 0) {
        return std::numeric_limits<std::size_t>::max();
    }
    return unsent < tcp_unsent_max ? static_cast<std::size_t>(tcp_unsent_max - unsent) : 0;
}

bool is_closed(int descriptor)
{
    return ::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
}

} // namespace

Result<ClosedStandardDescriptors> fill_closed_standard_descriptors()
{
    ClosedStandardDescriptors closed{is_closed(STDIN_FILENO), is_closed(STDOUT_FILENO), is_closed(STDERR_FILENO)};
    for (const bool was_closed : {closed.input, closed.output, closed.error}) {
        // The lowest free number is taken: one of those closed, in order.
        if (was_closed && ::open("/dev/null", O_RDWR) < 0) {
            return last_errno_error();
        }
    }
    return closed;
}

HostLink::HostLink() : HostLink(STDIN_FILENO, STDOUT_FILENO) {}

HostLink::HostLink(int input, int output)
    : input(input), output(output), output_is_socket(is_socket(output)), output_is_pipe(is_pipe(output)),
      output_is_tcp(is_tcp(output))
{
    // What the kernel holds for the remote is bounded, so that little more reaches it after
    // //CUT. On TCP the kernel then tells of room only below the bound, and the send buffer
    // keeps its size, so that what is on its way (a fast reader's share) is not held back.
    int size = 0;
    socklen_t length = sizeof size;
    if (output_is_tcp) {
        ::setsockopt(output, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &tcp_unsent_max, sizeof tcp_unsent_max);
        // The output goes out in pieces no larger than the bound: without this the kernel holds
        // back each piece short of a full segment until the last is acknowledged, which the
        // remote may delay for its own reasons.
        const int at_once = 1;
        ::setsockopt(output, IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
    } else if (output_is_socket && ::getsockopt(output, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0
               && size > 2 * socket_send_buffer) {
        ::setsockopt(output, SOL_SOCKET, SO_SNDBUF, &socket_send_buffer, sizeof socket_send_buffer);
    }
}

LinkStatus HostLink::receive(std::string& into, int timeout_ms)
{
    if (input_closed) {
        return LinkStatus::closed;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int queued = timeout_ms > 0 ? queued_for_remote(*this) : -1;
    for (;;) {
        pollfd ready{input, POLLIN, 0};
        // While what was sent is still on its way, its going out is noted as it goes.
        const int left = milliseconds_left(deadline);
        const int count = wait_ready(&ready, 1, queued > 0 ? std::min(left, recheck_ms) : left);
        if (count < 0) {
            if (errno == EINTR && stop_requested()) {
                return LinkStatus::stopped;
            }
            if (errno == EINTR) {
                continue;
            }
            input_closed = true;
            return LinkStatus::closed;
        }
        if (queued > 0) {
            if (const int now_queued = queued_for_remote(*this); now_queued != queued) {
                queued = now_queued;
                taken = Clock::now();
            }
        }
        if (count == 0 && left == 0) {
            return LinkStatus::timeout;
        }
        if (count == 0) {
            continue;
        }
        if ((ready.revents & POLLNVAL) != 0) {
            input_closed = true;
            return LinkStatus::closed;
        }
        char buffer[read_block];
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            return LinkStatus::done;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        input_closed = true;
        return LinkStatus::closed;
    }
}

LinkStatus HostLink::send(std::string_view bytes, std::size_t& written, std::string& arrived,
                          Clock::time_point& last_taken, int stall_ms)
{
    // A byte counts as taken when one is written, and also when the kernel's queue for the
    // remote moves: a slow reader over small buffers frees room in steps, and the kernel tells
    // of room only once there is much of it.
    int queued = queued_for_remote(*this);
    const bool one_descriptor = input == output;
    while (!bytes.empty()) {
        // Every write waits for the link first, and every wait watches the remote's input and
        // the stop signals: a link that is backed up never leaves the host deaf.
        const bool watch_input = !input_closed;
        pollfd ready[2]{};
        ready[0] = {output, POLLOUT, 0};
        nfds_t count = 1;
        if (watch_input && one_descriptor) {
            ready[0].events |= POLLIN;
        } else if (watch_input) {
            ready[1] = {input, POLLIN, 0};
            count = 2;
        }
        const int left = milliseconds_left(last_taken + std::chrono::milliseconds(stall_ms));
        const int result = wait_ready(ready, count, std::min(left, recheck_ms));
        if (result < 0) {
            if (errno == EINTR && stop_requested()) {
                return LinkStatus::stopped;
            }
            if (errno == EINTR) {
                continue;
            }
            return LinkStatus::closed;
        }
        if (const int now_queued = queued_for_remote(*this); now_queued != queued) {
            queued = now_queued;
            last_taken = taken = Clock::now();
        } else if (result == 0 && left == 0) {
            return LinkStatus::timeout;
        }
        // A descriptor that is not open: nothing will ever go through it.
        if (((ready[0].revents | ready[1].revents) & POLLNVAL) != 0) {
            return LinkStatus::closed;
        }
        if ((ready[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // A socket takes what fits without waiting; any other descriptor may be blocking and
            // shared with others, so its flags stay as they are and its write is bounded in time.
            const ssize_t done = output_is_socket
                                     ? ::send(output, bytes.data(), std::min(bytes.size(), socket_room(*this)),
                                              MSG_DONTWAIT | MSG_NOSIGNAL)
                                     : write_within_wait(output, bytes.data(), std::min(bytes.size(), write_block));
            if (done > 0) {
                written += static_cast<std::size_t>(done);
                bytes.remove_prefix(static_cast<std::size_t>(done));
                last_taken = taken = Clock::now();
                queued = queued_for_remote(*this);
            } else if (done < 0 && stop_requested()) {
                return LinkStatus::stopped;
            } else if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return LinkStatus::closed;
            }
        }
        const short input_events = count == 2 ? ready[1].revents : ready[0].revents;
        if (watch_input && (input_events & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const std::size_t before = arrived.size();
            if (receive(arrived, 0) == LinkStatus::stopped) {
                return LinkStatus::stopped;
            }
            if (arrived.size() > before && !bytes.empty()) {
                return LinkStatus::input;
            }
        }
    }
    return LinkStatus::done;
}

Clock::time_point HostLink::last_taken() const
{
    return taken;
}

void HostLink::finish(int timeout_ms)
{
    std::string dropped;
    if (!output_is_tcp) {
        // An AX.25 socket, a pipe or a terminal: what is there is read, and that is all one can
        // tell; an input that never runs dry is not read for ever.
        for (std::size_t taken = 0; taken < finish_drain_max && receive(dropped, 0) == LinkStatus::done;) {
            taken += dropped.size();
            dropped.clear();
        }
        return;
    }
    ::shutdown(output, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (int pause_ms = 1;; pause_ms = std::min(2 * pause_ms, finish_poll_max_ms)) {
        // What the remote has not acknowledged yet, the FIN of the shutdown counting one.
        int unacknowledged = 0;
        if (::ioctl(output, TIOCOUTQ, &unacknowledged) != 0
            || (unacknowledged <= 1 && receive(dropped, 0) != LinkStatus::done)) {
            return;
        }
        const int left = milliseconds_left(deadline);
        if (left == 0) {
            return;
        }
        const auto status = receive(dropped, std::min(left, pause_ms));
        if (status == LinkStatus::closed || status == LinkStatus::stopped) {
            return;
        }
        dropped.clear();
    }
}

} // namespace platform
