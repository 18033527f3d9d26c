#pragma once
// The socket of an outgoing TCP connection, for a host's own event loop.

#include "platform/host_port.h"
#include "platform/posix/descriptor.h"
#include "platform/result.h"

namespace platform::posix {

/// A connected TCP socket to `address`, made within `timeout_ms`, non-blocking and with
/// TCP_NODELAY (a frame written goes out at once); the failure with the system's reason.
Result<UniqueFd> connect_tcp_socket(const HostPort& address, int timeout_ms);

} // namespace platform::posix
