/*
 * Opens outgoing TCP connections and moves bytes over them on non-blocking sockets, so that poll()
 * decides how long a step may take. connect_tcp gets its socket from connect_tcp_socket, which
 * looks the host up and tries its addresses in turn against one deadline, and wraps it in a
 * connection that owns it. Connecting, reading and writing share wait_for, which goes on after a
 * signal; wait_readable polls by itself, so a signal can cut it short.
 */
#include "platform/tcp.h"
#include "platform/posix/tcp_socket.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline)
{
    // Rounded up: 0.4 ms left gives 1, where rounding down would give 0 and end the wait before
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `descriptor` until `deadline` (or without end when it has none), across
// signals: done when one came (or an error or hang-up the next call will tell of), "Connection
// timed out" when the time passed first.
Status wait_for(int descriptor, short events, const std::optional<Clock::time_point>& deadline)
{
    for (;;) {
        pollfd ready{descriptor, events, 0};
        // The time left is worked out anew on each turn, so signals cannot stretch the wait.
        const int count = ::poll(&ready, 1, deadline ? milliseconds_left(*deadline) : -1);
        if (count > 0) {
            return {};
        }
        if (count == 0) {
            return errno_error(ETIMEDOUT);
        }
        if (errno != EINTR) {
            return last_errno_error();
        }
    }
}

// One address tried: the connected socket, or the failure.
Result<posix::UniqueFd> connect_one(const addrinfo& address, Clock::time_point deadline)
{
    posix::UniqueFd socket(
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    if (!socket) {
        return last_errno_error();
    }
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            return last_errno_error();
        }
        if (auto connected = wait_for(socket.get(), POLLOUT, deadline); !connected) {
            return connected.error();
        }
        // A failed attempt makes the socket writable too, so SO_ERROR has to tell a connection
        // from a refusal.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return last_errno_error();
        }
        if (error != 0) {
            return errno_error(error);
        }
    }
    const int at_once = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
    return socket;
}

struct PosixTcpConnection final : TcpConnection {
    explicit PosixTcpConnection(posix::UniqueFd socket) : socket(std::move(socket)) {}

    // False after a signal as well as when the time ran out; true also for a hang-up, which the
    // next read reports.
    Result<bool> wait_readable(int timeout_ms) override
    {
        pollfd ready{socket.get(), POLLIN, 0};
        const int count = ::poll(&ready, 1, timeout_ms);
        if (count < 0 && errno != EINTR) {
            return last_errno_error();
        }
        return count > 0;
    }

    // Zero bytes means that the peer ended its side, or that `into` was empty. With nothing to
    // read yet, it waits without limit.
    Result<std::size_t> read_some(std::span<char> into) override
    {
        for (;;) {
            const ssize_t got = ::recv(socket.get(), into.data(), into.size(), 0);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto bytes = wait_for(socket.get(), POLLIN, std::nullopt); !bytes) {
                    return bytes.error();
                }
            } else if (errno != EINTR) {
                return last_errno_error();
            }
        }
    }

    // The timeout starts anew each time the socket is full, so it bounds a stall and not the whole
    // write: at 300, a peer that makes room every 200 ms never trips it. Below 0 there is no
    // limit. After a failure, part of the bytes may already have gone.
    Status write_all(std::string_view bytes, int timeout_ms) override
    {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it, SIGPIPE
            // would by default end the process.
            const ssize_t sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return last_errno_error();
            }
            std::optional<Clock::time_point> deadline;
            if (timeout_ms >= 0) {
                deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
            }
            if (auto room = wait_for(socket.get(), POLLOUT, deadline); !room) {
                return room;
            }
        }
        return {};
    }

    posix::UniqueFd socket;
};

} // namespace

Result<posix::UniqueFd> posix::connect_tcp_socket(const HostPort& address, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int failed = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); failed != 0) {
        // errno holds the reason only for EAI_SYSTEM; the other codes have texts of their own.
        return failed == EAI_SYSTEM ? last_errno_error() : Error{ErrorKind::system, ::gai_strerror(failed)};
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    // Starts as a failure so that the loop is entered; it ends as the first connection made, or
    // the failure of the last address tried.
    Result<UniqueFd> outcome = errno_error(EADDRNOTAVAIL);
    for (const addrinfo* one = addresses.get(); one != nullptr && !outcome; one = one->ai_next) {
        outcome = connect_one(*one, deadline);
    }
    return outcome;
}

Result<std::unique_ptr<TcpConnection>> connect_tcp(const HostPort& address, int timeout_ms)
{
    auto socket = posix::connect_tcp_socket(address, timeout_ms);
    if (!socket) {
        return socket.error();
    }
    return std::unique_ptr<TcpConnection>(std::make_unique<PosixTcpConnection>(std::move(*socket)));
}

} // namespace platform
