#include "platform/host_port.h"

namespace platform {
namespace {

constexpr unsigned port_max = 65535;

bool has_space_or_control(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string HostPort::text() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Result<HostPort, std::string> parse_host_port(std::string_view text)
{
    std::string_view host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::string("an IPv6 address without its ']'");
        }
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        const std::size_t colon = text.rfind(':');
        host = text.substr(0, colon == std::string_view::npos ? text.size() : colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        if (host.find(':') != std::string_view::npos) {
            return std::string("an IPv6 address goes in brackets: [ADDRESS]:PORT");
        }
    }
    if (host.empty() || has_space_or_control(host)) {
        return std::string("no host before the port");
    }
    if (!rest.starts_with(':') || rest.size() == 1) {
        return std::string("no port after the host (HOST:PORT)");
    }
    unsigned port = 0;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') {
            return std::string("the port is not a number");
        }
        port = port * 10 + static_cast<unsigned>(c - '0');
        if (port > port_max) {
            return std::string("the port is beyond 65535");
        }
    }
    if (port == 0) {
        return std::string("the port is 0");
    }
    return HostPort{std::string(host), static_cast<std::uint16_t>(port)};
}

} // namespace platform
