#pragma once
// Starting a program without a shell, with a fixed environment and standard input from
// /dev/null, and taking in its standard output and standard error until it ends.

#include <string>
#include <vector>

namespace platform {

struct ProgramCall {
    std::string path;                     ///< the program file; argv[0] is its last component
    std::vector<std::string> arguments;   ///< the arguments after argv[0], each one word
    std::vector<std::string> environment; ///< NAME=value: the whole environment
    int time_limit_s = 60;                ///< ended (SIGTERM, then SIGKILL) when still running after this
};

enum class ProgramEnd {
    exited,       ///< ended by itself; `exit_code` holds its code
    signalled,    ///< ended by a signal it did not catch
    not_started,  ///< could not be started; `start_error` says why
    over_time,    ///< still running at the time limit, and ended
    stopped,      ///< a stop signal arrived while it ran; it was ended
};

struct ProgramOutcome {
    ProgramEnd end = ProgramEnd::not_started;
    int exit_code = -1;
    std::string output;      ///< its standard output, byte for byte
    std::string errors;      ///< its standard error, byte for byte
    std::string start_error; ///< the system's reason when it could not be started
};

struct ProgramRunner {
    virtual ~ProgramRunner() = default;
    /// Runs the program to its end (or the time limit) and returns what it wrote and how it ended.
    virtual ProgramOutcome run(const ProgramCall& call) = 0;
};

/// Programs of the host, started with posix_spawn; the stop signals and SIGPIPE are back at
/// their defaults in them, and no descriptor but 0, 1 and 2 reaches them.
struct HostProgramRunner final : ProgramRunner {
    ProgramOutcome run(const ProgramCall& call) override;
};

/// Marks every descriptor from 3 on close-on-exec, so that none that station-host was handed
/// (a socket passed by its caller) reaches a program it starts.
void close_on_exec_from_3();

/// The directory holding the running program's own file; empty when it cannot be found.
std::string own_program_directory(const char* argv0);

} // namespace platform
