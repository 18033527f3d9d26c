#pragma once
// SIGTERM, SIGHUP, SIGINT and SIGQUIT end a station-host session in order: they are held back while
// it works and let through only inside its waits (on the link, on a program), which then
// return with a stopped status, so that whatever it made is removed before it exits.

namespace platform {

/// Installs the handlers and holds the stop signals back from here on, whatever dispositions
/// and mask the caller handed over: SIGPIPE is ignored, so a link that is gone shows as a
/// failed write, SIGCHLD is back at its default, and no other signal stays blocked. Programs
/// started later get every signal back at its default and an empty mask.
void hold_stop_signals();

/// Whether a stop signal has arrived.
bool stop_requested();

} // namespace platform
