// Winsock's headers go before windows.h, which would bring in the old socket interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/owned.h"
#include "platform/tcp.h"
#include "platform/win32/system_reason.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Sockets need their own kind: a missing one is INVALID_SOCKET rather than null, and closesocket
// closes it, not CloseHandle.
struct SocketKind {
    using Handle = SOCKET;
    static constexpr SOCKET none = INVALID_SOCKET;
    static SOCKET held(SOCKET socket) { return socket; }
    static void close(SOCKET socket) { ::closesocket(socket); }
};
using UniqueSocket = Owned<SocketKind>;

// Call it straight after the failed call, before another Winsock call can replace the thread's
// error.
Error last_socket_error()
{
    return win32::system_error(static_cast<DWORD>(::WSAGetLastError()));
}

// Winsock is started once for the process and left running until it ends.
Status start_winsock()
{
    // The result is kept, so a failed start is reported again by every later call. WSAStartup
    // returns its error directly; WSAGetLastError cannot be asked before it has succeeded.
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        return win32::system_error(static_cast<DWORD>(started));
    }
    return {};
}

// Rounds up, so 0.4 ms left still waits 1 ms instead of polling early; a deadline already past
// gives 0.
int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `socket` is readable (or writable), or has failed, for at most `timeout_ms` (-1:
// no limit): 1 when it is, 0 when the time passed, SOCKET_ERROR on a failure.
int wait_socket(SOCKET socket, bool for_writing, int timeout_ms)
{
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    // Winsock reports a failed non-blocking connect in this set, not among the writable sockets.
    // Without it a refused connection would wait out the whole limit.
    FD_SET(socket, &failed);
    // 1500 ms becomes 1 s and 500000 µs. A negative timeout never uses this value, as select then
    // gets a null limit.
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    const int count = ::select(0, for_writing ? nullptr : &ready, for_writing ? &ready : nullptr, &failed,
                               timeout_ms < 0 ? nullptr : &limit);
    // A socket in both sets counts twice, so 2 is brought down to 1; 0 and SOCKET_ERROR pass
    // through.
    return count > 0 ? 1 : count;
}

Result<UniqueSocket> connect_one(const addrinfo& address, Clock::time_point deadline)
{
    UniqueSocket socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!socket) {
        return last_socket_error();
    }
    // Set before connecting, so that the wait below can be limited. The socket stays non-blocking
    // afterwards, which is why reads and writes must handle WSAEWOULDBLOCK.
    u_long non_blocking = 1;
    if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) {
        return last_socket_error();
    }
    if (::connect(socket.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            return last_socket_error();
        }
        const int ready = wait_socket(socket.get(), true, milliseconds_left(deadline));
        if (ready == SOCKET_ERROR) {
            return last_socket_error();
        }
        if (ready == 0) {
            return win32::system_error(WSAETIMEDOUT);
        }
        // Being ready means only that the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        int length = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
            return last_socket_error();
        }
        if (error != 0) {
            return win32::system_error(static_cast<DWORD>(error));
        }
    }
    // Small writes go out without waiting for earlier ones to be acknowledged. The result is
    // ignored because the connection works without this option.
    const BOOL at_once = TRUE;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&at_once), sizeof at_once);
    return socket;
}

struct Win32TcpConnection final : TcpConnection {
    explicit Win32TcpConnection(UniqueSocket socket) : socket(std::move(socket)) {}

    Result<bool> wait_readable(int timeout_ms) override
    {
        const int ready = wait_socket(socket.get(), false, timeout_ms);
        if (ready == SOCKET_ERROR) {
            return last_socket_error();
        }
        return ready > 0;
    }

    // Tries first and waits, without limit, only when nothing has arrived. For a non-empty buffer,
    // 0 means that the peer has ended its sending.
    Result<std::size_t> read_some(std::span<char> into) override
    {
        for (;;) {
            const int got = ::recv(socket.get(), into.data(), static_cast<int>(into.size()), 0);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (::WSAGetLastError() != WSAEWOULDBLOCK) {
                return last_socket_error();
            }
            if (wait_socket(socket.get(), false, -1) == SOCKET_ERROR) {
                return last_socket_error();
            }
        }
    }

    // The limit applies to each wait for room, not to the whole call: a slow peer that keeps
    // taking bytes can hold it longer. After a failure, part of the bytes may already have been
    // sent.
    Status write_all(std::string_view bytes, int timeout_ms) override
    {
        while (!bytes.empty()) {
            const int sent = ::send(socket.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK) {
                return last_socket_error();
            }
            const int ready = wait_socket(socket.get(), true, timeout_ms);
            if (ready == SOCKET_ERROR) {
                return last_socket_error();
            }
            if (ready == 0) {
                return win32::system_error(WSAETIMEDOUT);
            }
        }
        return {};
    }

    UniqueSocket socket;
};

} // namespace

Result<std::unique_ptr<TcpConnection>> connect_tcp(const HostPort& address, int timeout_ms)
{
    if (auto started = start_winsock(); !started) {
        return started.error();
    }
    // One deadline covers all addresses, and the name lookup uses up part of it: of 5000 ms, a
    // lookup of 2000 ms leaves 3000 ms. The lookup itself is not cut short.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int failed = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); failed != 0) {
        return win32::system_error(static_cast<DWORD>(failed));
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    // Starts as a failure so that the loop runs. It stops at the first connection; when none
    // succeeds, the last address's error is the one returned.
    Result<UniqueSocket> outcome = win32::system_error(WSAEADDRNOTAVAIL);
    for (const addrinfo* one = addresses.get(); one != nullptr && !outcome; one = one->ai_next) {
        outcome = connect_one(*one, deadline);
    }
    if (!outcome) {
        return outcome.error();
    }
    return std::unique_ptr<TcpConnection>(std::make_unique<Win32TcpConnection>(std::move(*outcome)));
}

} // namespace platform
