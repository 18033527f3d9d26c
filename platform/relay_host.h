#pragma once
// What a relay between one TCP service (a TNC) and many local sessions asks of the system: the
// service's connection, a session process for each remote on a socket of its own, and one wait
// for whichever of them has something, with the stop signals let through.

#include "platform/host_port.h"
#include "platform/result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The most bytes of a session's input held for it while it does not read; more is dropped.
inline constexpr std::size_t session_input_max = 65536;

struct RelayEvent {
    enum class Kind {
        timeout,        ///< nothing came in time
        stopped,        ///< a stop signal arrived
        service_bytes,  ///< `bytes` came from the service
        service_closed, ///< the service's connection is gone; `reason` says why
        session_bytes,  ///< `bytes` came from session `session`
        session_closed, ///< session `session` closed its end: it has ended
    };
    Kind kind = Kind::timeout;
    int session = 0;
    std::string bytes;
    std::string reason;
};

struct RelayHost {
    virtual ~RelayHost() = default;
    /// Connects to the service within `timeout_ms`, dropping a connection there was.
    virtual Status connect_service(const HostPort& address, int timeout_ms) = 0;
    /// Closes the service's connection, dropping what was not written yet.
    virtual void drop_service() = 0;
    /// Writes to the service, as soon as it takes it.
    virtual void send_service(std::string_view bytes) = 0;
    /// Starts station-host itself with `arguments` as session `id`, its standard input and
    /// output a socket whose other end is the relay's.
    virtual Status start_session(int id, const std::vector<std::string>& arguments) = 0;
    /// Hands bytes to session `id` as soon as it takes them; false when it holds
    /// `session_input_max` bytes untaken and these were dropped.
    virtual bool to_session(int id, std::string_view bytes) = 0;
    /// Closes the relay's end of session `id`'s socket: its link is gone.
    virtual void end_session(int id) = 0;
    /// Waits at most `timeout_ms` (-1: no limit) for the next event. A session is read only
    /// while `room(id)` is above 0, and at most that much at once.
    virtual RelayEvent wait(int timeout_ms, const std::function<std::size_t(int)>& room) = 0;
    /// Ends every session process still running: SIGTERM, then SIGKILL after `grace_ms`.
    virtual void end_all_sessions(int grace_ms) = 0;
};

/// The system's: the service over TCP, each session a process of station-host itself (found
/// through /proc/self/exe) with the environment and working directory of this one.
std::unique_ptr<RelayHost> open_host_relay();

} // namespace platform
