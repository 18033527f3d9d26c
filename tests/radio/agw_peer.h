#pragma once
// A test's application on a modem's AGW interface: one TCP connection for all its calls and
// connections (the modem serves only a few applications), the frames that arrive sorted by the
// connection they belong to, and the time each connection's data last grew.

#include "agw/call.h"
#include "agw/frame.h"
#include "agw/frame_reader.h"
#include "platform/tcp.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace radio {

using Clock = std::chrono::steady_clock;

/// One AX.25 connection as the application sees it, between its own call and the other's.
struct Connection {
    bool up = false;               ///< the modem said it was connected
    bool gone = false;             ///< the modem said it was disconnected (after being up or not)
    std::string received;          ///< the data, as it came
    Clock::time_point last_data{}; ///< when `received` last grew
    Clock::time_point went{};      ///< when it was gone
};

class AgwPeer {
public:
    /// Connects to the AGW interface on 127.0.0.1:`port`; throws when it cannot.
    explicit AgwPeer(int port);

    /// Registers `call`, so connections to it are offered here; throws when the modem refuses.
    void register_call(const agw::Call& call);
    /// Asks the modem to connect `own` to `other`.
    void connect(const agw::Call& own, const agw::Call& other);
    /// Hands `bytes` to the modem for the connection, in frames of at most `frame_bytes`.
    void send(const agw::Call& own, const agw::Call& other, std::string_view bytes, std::size_t frame_bytes = 256);
    /// Asks the modem to end the connection.
    void disconnect(const agw::Call& own, const agw::Call& other);

    /// The connection between the two calls (made empty when first named).
    Connection& connection(const agw::Call& own, const agw::Call& other);

    /// Reads and sorts what the modem sends until `done()` holds or `limit` passed; whether it held.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
    /// Waits until the connection's data holds `text` after `from`; false when it went first or
    /// `limit` passed.
    bool wait_for(const agw::Call& own, const agw::Call& other, std::string_view text, std::chrono::milliseconds limit,
                  std::size_t from = 0);
    /// Waits until the modem says the connection is gone; false when `limit` passed first.
    bool wait_gone(const agw::Call& own, const agw::Call& other, std::chrono::milliseconds limit);
    /// Waits until the connection is up; false when it failed or `limit` passed.
    bool wait_up(const agw::Call& own, const agw::Call& other, std::chrono::milliseconds limit);

private:
    void write(const agw::Frame& frame);
    void take(const agw::Frame& frame);

    std::unique_ptr<platform::TcpConnection> tcp;
    agw::FrameReader reader;
    std::map<std::string, Connection> connections; ///< by "OWN>OTHER"
    int registered = -1;                           ///< the answer to the last registration, while it is awaited
};

} // namespace radio
