#pragma once
// A test remote station: it starts a program with a connection on its standard input, output
// and error, the way its callers start it, and talks to it from the other end. The connection
// is a loopback TCP connection (a socket unit with Accept=yes, an AX.25 daemon), a pair of
// pipes (node software that pipes a command's output through itself) or a terminal (node
// software that runs a command on a pseudo-terminal).

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

enum class LinkKind { tcp, pipes, pty };

struct StationLink {
    LinkKind kind = LinkKind::tcp;
    bool small_buffers = false; ///< tcp: 4 KiB socket buffers both ways, like a slow radio link
    int receive_buffer = 0;     ///< tcp: the remote's own receive buffer alone, when not 0
    int pipe_size = 0;          ///< pipes: what the pipe to the remote holds, when not 0 (at least a page)
};

/// What the caller hands over besides the connection, as node software may.
struct CallerConditions {
    std::vector<int> ignored; ///< signals set to be ignored (SIGCHLD: the kernel reaps children)
    std::vector<int> blocked; ///< signals blocked in the mask the program starts with
    std::vector<int> closed;  ///< of the descriptors 0, 1 and 2, those closed
    std::vector<int> handed;  ///< descriptors above 2 left open (on /dev/null), as a careless caller leaves them
    std::string input_device; ///< when set, standard input comes from this device instead of the connection
};

struct RemoteStation {
    using Kind = LinkKind;
    using Link = StationLink;
    using Caller = CallerConditions;
    /// Starts `command` (a path, then its arguments) with exactly `environment`.
    RemoteStation(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                  Link link = {}, Caller caller = {});
    ~RemoteStation();
    RemoteStation(const RemoteStation&) = delete;
    RemoteStation& operator=(const RemoteStation&) = delete;

    /// Sends the bytes (as far as the connection takes them).
    void send(std::string_view bytes);
    /// Sends `bytes` while reading what arrives, until all is sent, the connection ends or
    /// `timeout_ms` passed; how many bytes were sent.
    std::size_t send_while_reading(std::string_view bytes, int timeout_ms);
    /// Sends nothing more: the program reads the end of its input (not on a terminal).
    void end_input();
    /// Reads until `received` holds `text` after `from`; false at the end of the connection or after `timeout_ms`.
    bool read_until(std::string_view text, std::size_t from = 0, int timeout_ms = 30000);
    /// Reads until the program's end closes the connection; false after `timeout_ms`. With
    /// `slowly`, 1 KiB at a time with a pause after each.
    bool read_to_end(int timeout_ms = 30000, bool slowly = false);
    /// Reads what is there (at most `most` bytes), waiting at most `timeout_ms` for the first;
    /// false when none came in time or at the end of the connection.
    bool read_some(int timeout_ms, std::size_t most = 65536);
    /// Closes the connection with input left unread, as a station that hangs up.
    void hang_up();
    /// Sends `signal` to the program.
    void signal(int number) const;
    /// Waits at most `timeout_ms` for the program's end: its exit code, or -1 when it did not exit
    /// normally. A program still running then is killed (`timed_out`), so that a test fails
    /// instead of hanging.
    int wait(int timeout_ms = 30000);
    /// Whether the program has ended (it is then waited for).
    bool ended();

    std::string received;
    /// With `discard`, what arrives is counted in `received_bytes` and not kept.
    bool discard = false;
    std::size_t received_bytes = 0;
    pid_t child = -1;
    int exit_code = -1;     ///< the program's exit code, once waited for; -1 when it did not exit normally
    int end_signal = 0;     ///< the signal that ended the program, once waited for
    long peak_kib = 0;      ///< the largest resident size of the program or what it waited for, once waited for
    bool timed_out = false; ///< wait() had to kill it
    int to_program = -1;    ///< the end the test writes to (the same as `from_program` but on pipes)
    int from_program = -1;  ///< the end the test reads from
    Kind kind;
    bool at_end = false; ///< the program's side of the connection is closed
};

} // namespace test_support
