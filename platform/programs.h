#pragma once
// Starting a program without a shell, with a fixed environment and standard input from
// /dev/null, and handing on its standard output and standard error as they come.

#include "platform/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HostSessionSpace;

/// A program's standard output is handed on in pieces of at most this many bytes, so that
/// however much it prints the host holds no more of it.
inline constexpr std::size_t program_output_block = 65536;
/// A line of its standard error longer than this is handed on in pieces of this size.
inline constexpr std::size_t program_error_line_max = 1024;

struct ProgramCall {
    std::string path;                     ///< the program file; argv[0] is its last component
    std::vector<std::string> arguments;   ///< the arguments after argv[0], each one word
    std::vector<std::string> environment; ///< NAME=value: the whole environment
    int time_limit_s = 60;                ///< ended (SIGTERM, then SIGKILL) when still running after this
    bool in_session_directory = false;    ///< started in the session's directory, held by the session space
};

enum class ProgramEnd {
    exited,        ///< ended by itself; `exit_code` holds its code
    signalled,     ///< ended by a signal it did not catch
    over_time,     ///< still running at the time limit, and ended
    stopped,       ///< a stop signal arrived while it ran; it was ended
    ended_by_host, ///< its output could not be handed on (the link is gone); it was ended
};

/// What the taker of a program's output wants next.
enum class Taking {
    more,      ///< hand on what comes
    drop_rest, ///< read the rest and drop it (a transfer cut); the program runs to its end
    end_now,   ///< end the program now
};

/// Where a running program's output goes, piece by piece, as it comes.
struct ProgramOutput {
    virtual ~ProgramOutput() = default;
    /// The next piece of its standard output, at most `program_output_block` bytes. The time
    /// spent here, handing the piece on, does not count against the program's time limit.
    virtual Taking take_output(std::string_view bytes) = 0;
    /// One line of its standard error without its line end; a longer line comes in pieces.
    virtual void take_error_line(std::string_view line) = 0;
};

struct ProgramOutcome {
    ProgramEnd end = ProgramEnd::exited;
    int exit_code = -1; ///< exited: its code; signalled: 128 and the signal number; else -1
};

struct ProgramRunner {
    virtual ~ProgramRunner() = default;
    /// Runs the program to its end (or the time limit, or until `output` asks to end it),
    /// handing its output to `output` as it comes, and tells how it ended; the system's reason
    /// when it could not be started.
    virtual Result<ProgramOutcome> run(const ProgramCall& call, ProgramOutput& output) = 0;
};

/// Programs of the host, started with fork and execve: every signal at its default and none
/// blocked, a process group of their own (which is ended with them), no descriptor but 0, 1 and
/// 2, and ended by the kernel should the host die. The time limit counts for the program alone:
/// while its output is handed on (a slow link taking a long transfer), its clock stands still.
/// A program is reaped as soon as it ends (a SIGCHLD handler of the runner's own); one that ends
/// while others of its group live on (holding its output) has ended: the rest of its group is
/// ended then, and so is everything else it left below the host, which is their subreaper: the
/// host's children are its programs alone.
struct HostProgramRunner final : ProgramRunner {
    /// `space` holds the session directory that programs of the session start in.
    explicit HostProgramRunner(const HostSessionSpace* space = nullptr) : space(space) {}
    Result<ProgramOutcome> run(const ProgramCall& call, ProgramOutput& output) override;
    const HostSessionSpace* space;
};

/// Marks every descriptor from 3 on close-on-exec, so that none that station-host was handed
/// (a socket passed by its caller) reaches a program it starts.
void close_on_exec_from_3();

/// The directory holding the running program's own file; empty when it cannot be found.
std::string own_program_directory(const char* argv0);

/// `path` as it names the same from any working directory: a relative one is taken from the
/// working directory now (programs start elsewhere, in their session's directory).
std::string absolute_path(const std::string& path);

} // namespace platform
