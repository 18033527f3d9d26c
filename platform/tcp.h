#pragma once
// An outgoing TCP connection: connect to a HOST:PORT, wait for what it sends, read it, write to
// it. The socket is owned by the connection and closed with it.

#include "platform/host_port.h"
#include "platform/result.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

struct TcpConnection {
    virtual ~TcpConnection() = default;
    /// Waits at most `timeout_ms` (-1: no limit) until a read will not block: true when bytes
    /// or the end are there, false when the time passed first (or a signal cut the wait short).
    virtual Result<bool> wait_readable(int timeout_ms) = 0;
    /// Reads what is there, at most `into.size()` bytes, waiting for some when none is: how
    /// many were read, 0 when the other end has closed; the failure when the connection broke.
    virtual Result<std::size_t> read_some(std::span<char> into) = 0;
    /// Writes all of `bytes`. Fails ("Connection timed out") when the other end took no byte
    /// for `timeout_ms` (-1: no limit), or with the reason when the connection broke.
    virtual Status write_all(std::string_view bytes, int timeout_ms) = 0;
};

/// Connects to `address` within `timeout_ms`, trying each address the host name resolves to:
/// the connection, or the failure ("Connection refused", "Connection timed out", a name that
/// does not resolve).
Result<std::unique_ptr<TcpConnection>> connect_tcp(const HostPort& address, int timeout_ms);

} // namespace platform
