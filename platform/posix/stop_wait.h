#pragma once
// The one wait of station-host's host services: poll with the stop signals let through.

#include <poll.h>

namespace platform {

/// poll() on `fds` for at most `timeout_ms` (-1: no limit), with the stop signals let through
/// for the wait alone. -1 with errno EINTR when one arrived, also while the descriptors were
/// ready (stop_requested() then tells).
int wait_ready(pollfd* fds, nfds_t count, int timeout_ms);

} // namespace platform
