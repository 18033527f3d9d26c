#pragma once
// SIGTERM, SIGHUP and SIGINT end a station-host session in order: they are held back while
// it works and let through only inside its waits (on the link, on a program), which then
// return with a stopped status, so that whatever it made is removed before it exits.

namespace platform {

/// Installs the handlers and holds the stop signals back from here on; SIGPIPE is ignored,
/// so a link that is gone shows as a failed write, and SIGCHLD is back at its default. Programs started later get all of them
/// back at their defaults.
void hold_stop_signals();

/// Whether a stop signal has arrived.
bool stop_requested();

} // namespace platform
