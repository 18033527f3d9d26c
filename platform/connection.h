#pragma once
// A connection to a station, as the receiving side holds it: what the station sends is taken
// as it comes, what is sent to it goes out whole. A TCP connection, a program whose standard
// input and output are the link, or a TNC's connected-mode session carried over either.

#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class Arrival {
    bytes, ///< bytes arrived
    quiet, ///< nothing arrived in time
    ended, ///< the station's side is closed: nothing more comes
};

struct Connection {
    virtual ~Connection() = default;
    /// Waits at most `timeout_ms` for bytes from the station and appends them to `into`. The
    /// system's reason when the link failed (a reset counts as `ended`).
    virtual Result<Arrival> receive(std::string& into, int timeout_ms) = 0;
    /// Sends every byte of `bytes`; the system's reason when the link cannot take them.
    virtual Status send(std::string_view bytes) = 0;
};

/// Starting a program whose standard input and output are a connection: the program found as
/// the first word names it (searched in PATH when it holds no '/'), the words its arguments, no
/// shell; its standard error stays the caller's. When the connection goes, the program's input
/// is closed, and a program that has not ended a moment later is ended.
struct ProgramLinks {
    virtual ~ProgramLinks() = default;
    virtual Result<std::unique_ptr<Connection>> start(std::span<const std::string> words) = 0;
};

/// The host's programs. On Windows none can be started this way: the failure says so.
struct HostProgramLinks final : ProgramLinks {
    Result<std::unique_ptr<Connection>> start(std::span<const std::string> words) override;
};

} // namespace platform
