#pragma once
// Where a TCP service is: HOST:PORT, checked once.

#include "platform/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct HostPort {
    std::string host; ///< a name, an IPv4 address or an IPv6 address (without its brackets)
    std::uint16_t port = 0;

    /// As it is written: "127.0.0.1:8000", "[::1]:8000".
    std::string text() const;
};

/// `HOST:PORT` or `[IPV6]:PORT`, the port a decimal number from 1 to 65535 and the host a name
/// or address without spaces; the failure says what is wrong.
Result<HostPort, std::string> parse_host_port(std::string_view text);

} // namespace platform
