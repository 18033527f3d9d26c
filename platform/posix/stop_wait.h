#pragma once
// The one wait of station-host's host services: poll with the stop signals let through.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace platform {

/// poll() on `fds` for at most `timeout_ms` (-1: no limit), with the stop signals let through
/// for the wait alone. -1 with errno EINTR when one arrived, also while the descriptors were
/// ready (stop_requested() then tells).
int wait_ready(pollfd* fds, nfds_t count, int timeout_ms);

/// write() that does not block for long: on a descriptor that may block (a pipe, a terminal,
/// a device, whose flags are not ours to change), a write that finds too little room is cut
/// short after `write_wait_ms`. What was written, or -1 with errno (EINTR when cut short
/// before a byte went).
ssize_t write_within_wait(int descriptor, const char* bytes, std::size_t size);

/// How long a write may wait for room before it is cut short.
inline constexpr int write_wait_ms = 50;

} // namespace platform
