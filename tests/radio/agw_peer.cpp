/*
 * Drives one TCP connection to a modem's AGW port for the radio tests. Requests are written at
 * once, while incoming frames are read only inside pump_until, which the registration and the wait
 * functions run with a condition of their own. Each frame read goes through take, which records it
 * under its pair of calls whatever the current wait is for. A wait can therefore find its
 * condition already met by frames that an earlier wait took in.
 */
#include "tests/radio/agw_peer.h"

#include <array>
#include <stdexcept>

namespace radio {
namespace {

using namespace std::chrono_literals;

constexpr int connect_limit_ms = 5000;
constexpr int write_limit_ms = 10000;
constexpr auto register_limit = 5s;

// Our own call comes first, so A>B and B>A are different entries.
std::string key(std::string_view own, std::string_view other)
{
    return std::string(own) + ">" + std::string(other);
}

} // namespace

AgwPeer::AgwPeer(int port)
{
    auto connected = platform::connect_tcp({"127.0.0.1", static_cast<std::uint16_t>(port)}, connect_limit_ms);
    if (!connected) {
        throw std::runtime_error("AGW port " + std::to_string(port) + ": " + connected.error().reason);
    }
    tcp = std::move(*connected);
}

void AgwPeer::write(const agw::Frame& frame)
{
    if (const auto written = tcp->write_all(agw::encode(frame), write_limit_ms); !written) {
        throw std::runtime_error("writing to the AGW port: " + written.error().reason);
    }
}

void AgwPeer::register_call(const agw::Call& call)
{
    agw::Frame frame;
    frame.header.kind = agw::Kind::register_call;
    frame.header.call_from = call.text();
    // -1 means no answer yet, so an answer to an earlier registration cannot end this wait; of the
    // answers, only 1 counts as success.
    registered = -1;
    write(frame);
    if (!pump_until([&] { return registered >= 0; }, register_limit) || registered != 1) {
        throw std::runtime_error("the modem did not register " + call.text());
    }
}

void AgwPeer::connect(const agw::Call& own, const agw::Call& other)
{
    connection(own, other);
    write(agw::make_frame(agw::Kind::connect, own, other));
}

void AgwPeer::send(const agw::Call& own, const agw::Call& other, std::string_view bytes, std::size_t frame_bytes)
{
    // With frame_bytes 256, 600 bytes go out as frames of 256, 256 and 88. frame_bytes must be
    // above zero or the loop never advances; empty bytes send no frame.
    for (std::size_t at = 0; at < bytes.size(); at += frame_bytes) {
        write(agw::make_frame(agw::Kind::data, own, other, std::string(bytes.substr(at, frame_bytes))));
    }
}

void AgwPeer::disconnect(const agw::Call& own, const agw::Call& other)
{
    write(agw::make_frame(agw::Kind::disconnect, own, other));
}

Connection& AgwPeer::connection(const agw::Call& own, const agw::Call& other)
{
    return connections[key(own.text(), other.text())];
}

void AgwPeer::take(const agw::Frame& frame)
{
    const auto& header = frame.header;
    if (header.kind == agw::Kind::register_call) {
        // An answer without data counts as 0, a refusal, so register_call throws at once instead
        // of waiting out its limit.
        registered = frame.data.empty() ? 0 : frame.data[0];
        return;
    }
    // From the modem, a connection's frames come from the other station to our call.
    auto& connection = connections[key(header.call_to, header.call_from)];
    switch (header.kind) {
    case agw::Kind::connect:
        connection.up = true;
        break;
    case agw::Kind::data:
        // Appended, so that wait_for also finds a text split across frames.
        connection.received += frame.data;
        connection.last_data = Clock::now();
        break;
    case agw::Kind::disconnect:
        connection.gone = true;
        connection.went = Clock::now();
        break;
    default:
        break;
    }
}

bool AgwPeer::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::array<char, 65536> buffer{};
    // The condition is tested before the time, so one already met succeeds even with a limit of
    // zero.
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        const auto readable = tcp->wait_readable(static_cast<int>(left));
        if (!readable) {
            throw std::runtime_error("waiting on the AGW port: " + readable.error().reason);
        }
        if (!*readable) {
            continue;
        }
        const auto got = tcp->read_some(buffer);
        // A lost modem throws even during wait_gone: only a disconnect frame marks a connection as
        // gone.
        if (!got || *got == 0) {
            throw std::runtime_error("the modem closed its AGW port");
        }
        std::string_view bytes(buffer.data(), *got);
        // One read can bring several frames; all are taken before the condition is tested again.
        while (auto frame = reader.read(bytes)) {
            if (!*frame) {
                throw std::runtime_error("the modem sent " + agw::describe(frame->error()));
            }
            take(frame->value());
        }
    }
    return true;
}

bool AgwPeer::wait_up(const agw::Call& own, const agw::Call& other, std::chrono::milliseconds limit)
{
    auto& wanted = connection(own, other);
    // A disconnect ends the wait early, but up stays set, so a connection that came up and dropped
    // within one read still gives true.
    return pump_until([&] { return wanted.up || wanted.gone; }, limit) && wanted.up;
}

bool AgwPeer::wait_for(const agw::Call& own, const agw::Call& other, std::string_view text,
                       std::chrono::milliseconds limit, std::size_t from)
{
    auto& wanted = connection(own, other);
    // from is an offset into received: passing its current size accepts only text that arrives
    // later.
    const auto found = [&] { return wanted.received.find(text, from) != std::string::npos; };
    return pump_until([&] { return found() || wanted.gone; }, limit) && found();
}

bool AgwPeer::wait_gone(const agw::Call& own, const agw::Call& other, std::chrono::milliseconds limit)
{
    auto& wanted = connection(own, other);
    return pump_until([&] { return wanted.gone; }, limit);
}

} // namespace radio
