#pragma once
// The connection to the remote station: what it sends is read as it comes, and what is sent
// to it is written without ever blocking that reading, so a line typed during a long
// transfer is seen even when the link is slow and the output backed up.

#include "platform/result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class LinkStatus {
    done,    ///< receive: bytes arrived; send: every byte is written
    input,   ///< send: bytes from the remote arrived before every byte was written
    timeout, ///< receive: nothing arrived in time; send: no byte could be written in time
    closed,  ///< receive: the remote sends nothing more; send: the link is gone
    stopped, ///< a stop signal arrived (see stop_signals.h)
};

struct Link {
    virtual ~Link() = default;
    /// Waits at most `timeout_ms` for bytes from the remote and appends them to `into`.
    /// After `closed` the remote's side stays closed.
    virtual LinkStatus receive(std::string& into, int timeout_ms) = 0;
    /// Writes `bytes` from the front, adding to `written` what went out. Bytes the remote sends
    /// meanwhile are appended to `arrived`, and the call returns `input` as soon as some came.
    /// `timeout` once the link has taken no byte for `stall_ms` since `last_taken`, which moves on
    /// whenever it takes one (a byte written, or what the kernel holds for the remote going out).
    virtual LinkStatus send(std::string_view bytes, std::size_t& written, std::string& arrived,
                            std::chrono::steady_clock::time_point& last_taken, int stall_ms) = 0;
    /// When the link last took bytes of ours: one written, or some of what the kernel held for
    /// the remote gone out, also seen while receive() waits. Until then, the clock's epoch.
    virtual std::chrono::steady_clock::time_point last_taken() const = 0;
    /// The end of the session: what the remote still sends is read and dropped. On TCP the
    /// sending side is shut and this goes on until all that was sent has reached the remote,
    /// it closes, `timeout_ms` passed or a stop signal came. A connection closed with input
    /// left unread is reset, and a reset drops what is still on its way to the remote.
    virtual void finish(int timeout_ms) = 0;
};

/// Which of the standard descriptors were closed when station-host started.
struct ClosedStandardDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before anything else is
/// opened: a file opened later would take its number, and a log file as standard output would
/// receive what was meant for the remote. Tells which were closed; an error when /dev/null
/// cannot be opened.
Result<ClosedStandardDescriptors> fill_closed_standard_descriptors();

/// The connection on two descriptors (the same one for a socket on standard input and output).
/// Neither descriptor's flags are changed: the link may be a terminal shared with others.
struct HostLink final : Link {
    /// The connection the caller handed over as standard input and output.
    HostLink();
    HostLink(int input, int output);
    LinkStatus receive(std::string& into, int timeout_ms) override;
    LinkStatus send(std::string_view bytes, std::size_t& written, std::string& arrived,
                    std::chrono::steady_clock::time_point& last_taken, int stall_ms) override;
    std::chrono::steady_clock::time_point last_taken() const override;
    void finish(int timeout_ms) override;

    int input;
    int output;
    bool output_is_socket;
    bool output_is_pipe;
    bool output_is_tcp;
    bool input_closed = false;
    std::chrono::steady_clock::time_point taken; ///< `last_taken()`
};

} // namespace platform
