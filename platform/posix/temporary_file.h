#pragma once
// Files written under a hidden temporary name in their directory and renamed to their own only
// when whole: making the temporary, and removing it again should SIGTERM, SIGINT or SIGHUP end
// the process while it exists. One temporary is guarded at a time, as one file is written at a time.

#include <signal.h>

#include <string>
#include <string_view>

namespace platform::posix {

/// Creates a new file beside `name` in the directory `directory` under a hidden name of this
/// process (".NAME.PID-N"), set in `temporary`, and guards it; the descriptor, or -1 when none
/// can be made. Call with the guarded signals not held.
int create_temporary(int directory, std::string_view name, std::string& temporary);

/// Ends the guard of a temporary that has been renamed into place. Call with the signals held.
void forget_temporary(int directory, const std::string& temporary);

/// Removes the temporary and ends its guard. Call with the signals held.
void drop_temporary(int directory, const std::string& temporary);

/// Installs, once per process, the handlers that remove a guarded temporary before the signal
/// ends the process. A signal set to be ignored, or caught by someone else, is left as it is.
void install_signal_handlers();

/// Holds the guarded signals back while it lives; one that comes meanwhile is delivered after.
/// Renaming a temporary into place and ending its guard happen under it, as one step.
struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    sigset_t saved;
};

} // namespace platform::posix
