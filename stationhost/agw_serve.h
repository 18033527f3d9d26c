#pragma once
// station-host agw: connected to a TNC's AGW interface, it serves every remote station that
// connects to one of its calls with a session of its own (station-host session on a socket),
// relaying only; the TNC going away ends the open sessions, and it connects again by itself.

#include "stationhost/options.h"

#include "agw/call.h"
#include "platform/log.h"
#include "platform/relay_host.h"

#include <string>
#include <vector>

namespace stationhost {

/// The line end of the sessions unless --line-end is given: a packet terminal's.
inline constexpr const char* agw_line_end = "cr";
/// A connection to the TNC is given up after this long.
inline constexpr int agw_connect_timeout_ms = 1000;
/// After a stop signal the sessions have this long to end before they are killed.
inline constexpr int agw_stop_grace_ms = 2000;

/// The command line of the session for `remote` connected to `own`: `session` with the call,
/// the remote's call, the line end and the session options agw was given, in their order.
std::vector<std::string> session_arguments(const Options& options, const agw::Call& own, const agw::Call& remote);

/// Serves through the TNC until a stop signal; the exit code (0).
int serve_agw(const Options& options, platform::RelayHost& host, platform::LogSink& log);

} // namespace stationhost
