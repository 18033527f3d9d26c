#pragma once
// The connections partfetch makes over TCP: the station's own socket (a node's telnet port, a
// station-host socket unit), or a TNC's AGW interface that carries an AX.25 connected-mode
// session to the station.

#include "agw/call.h"

#include "platform/connection.h"
#include "platform/tcp.h"

#include <memory>

namespace partfetch {

/// Making TCP connections; the host's connects through the platform's TCP service.
struct TcpLinks {
    virtual ~TcpLinks() = default;
    virtual platform::Result<std::unique_ptr<platform::TcpConnection>> connect(const platform::HostPort& address,
                                                                               int timeout_ms) = 0;
};

struct HostTcpLinks final : TcpLinks {
    platform::Result<std::unique_ptr<platform::TcpConnection>> connect(const platform::HostPort& address,
                                                                       int timeout_ms) override
    {
        return platform::connect_tcp(address, timeout_ms);
    }
};

/// The bytes of a TCP connection as they come.
std::unique_ptr<platform::Connection> tcp_link(std::unique_ptr<platform::TcpConnection> connection);

/// An AX.25 connection from `own` to `station` through the AGW interface on `connection`: the
/// call registered, the station connected within `timeout_ms`; the failure says why not (the
/// TNC refused the call, the station did not answer). When the link goes, the session is
/// disconnected.
platform::Result<std::unique_ptr<platform::Connection>> agw_link(std::unique_ptr<platform::TcpConnection> connection,
                                                                 const agw::Call& own, const agw::Call& station,
                                                                 int timeout_ms);

} // namespace partfetch
