#pragma once
// A test remote station: it starts a program on one end of a loopback TCP connection, the
// way a socket unit with Accept=yes or an AX.25 daemon starts it (the connection on standard
// input, output and error), and talks to it from the other end.

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct RemoteStation {
    struct Link {
        bool small_buffers = false; ///< 4 KiB socket buffers both ways, like a slow radio link
    };
    /// Starts `command` (a path, then its arguments) with exactly `environment`.
    RemoteStation(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                  Link link);
    RemoteStation(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment)
        : RemoteStation(command, environment, Link{})
    {
    }
    ~RemoteStation();
    RemoteStation(const RemoteStation&) = delete;
    RemoteStation& operator=(const RemoteStation&) = delete;

    /// Sends the bytes (as far as the connection takes them).
    void send(std::string_view bytes);
    /// Reads until `received` holds `text` after `from`; false at the end of the connection or after `timeout_ms`.
    bool read_until(std::string_view text, std::size_t from = 0, int timeout_ms = 30000);
    /// Reads until the program's end closes the connection; false after `timeout_ms`. With
    /// `slowly`, 1 KiB at a time with a pause after each.
    bool read_to_end(int timeout_ms = 30000, bool slowly = false);
    /// Closes the connection with input left unread, as a station that hangs up.
    void hang_up();
    /// Sends `signal` to the program.
    void signal(int number) const;
    /// Waits for the program's end: its exit code, or -1 when it did not exit normally.
    int wait();

    std::string received;
    pid_t child = -1;
    int socket = -1;
};

} // namespace test_support
