#include "platform/programs.h"
#include "platform/path.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/exec_words.h"
#include "platform/posix/spawn_attributes.h"
#include "platform/posix/stop_wait.h"
#include "platform/session_space.h"
#include "platform/stop_signals.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using posix::UniqueFd;

// How long a program that was sent SIGTERM may take to tidy up before SIGKILL.
constexpr int grace_ms = 2000;
// Where the kernel gives no process descriptor, a program's end is looked for this often.
constexpr int end_look_ms = 10;

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

Status open_pipe(Pipe& pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return last_errno_error();
    }
    pipe.read_end.reset(ends[0]);
    pipe.write_end.reset(ends[1]);
    return {};
}

int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The started program. It is not reaped before the end, so that its number, which is also its
// group's, stays its own for as long as the group may be signalled.
struct Child {
    pid_t pid = -1;
    UniqueFd handle;     ///< readable once it has ended; none where the kernel has no process descriptors
    bool ended = false;  ///< it has ended; `code` and `signal` tell how
    bool reaped = false; ///< no longer ours: its number may belong to another process now
    int code = -1;
    int signal = 0;
};

// Looks, without waiting and without reaping, whether the program has ended. "No such child"
// means that the kernel has reaped it already (SIGCHLD ignored): that is its end too.
void look_for_end(Child& child)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        if (info.si_pid == child.pid) {
            child.ended = true;
            child.code = info.si_code == CLD_EXITED ? info.si_status : -1;
            child.signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
        }
    } else if (errno == ECHILD) {
        child.ended = true;
        child.reaped = true;
    }
}

void signal_group(const Child& child, int number)
{
    if (!child.reaped) {
        ::kill(-child.pid, number);
    }
}

// One of the program's output pipes while it is open.
struct Stream {
    UniqueFd descriptor;
    bool open() const { return static_cast<bool>(descriptor); }
};

// Reads what the pipe has into `buffer`: the count, 0 at its end (then closed).
std::size_t read_stream(Stream& stream, char* buffer, std::size_t size)
{
    const ssize_t got = ::read(stream.descriptor.get(), buffer, size);
    if (got > 0) {
        return static_cast<std::size_t>(got);
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return 0;
    }
    stream.descriptor.reset();
    return 0;
}

// Standard error cut into lines, none longer than `program_error_line_max`.
void take_error_bytes(std::string& line, std::string_view bytes, ProgramOutput& output)
{
    for (const char byte : bytes) {
        if (byte == '\n') {
            output.take_error_line(line);
            line.clear();
            continue;
        }
        line += byte;
        if (line.size() == program_error_line_max) {
            output.take_error_line(line);
            line.clear();
        }
    }
}

std::string last_component(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program while it runs: its process, the read ends of its output, what its output's taker
// wants, and its clock.
struct Running {
    Child child;
    Stream out;
    Stream err;
    std::string error_line; ///< standard error's line so far
    Taking taking = Taking::more;
    Clock::time_point deadline; ///< the program's own: moved on by the time its output takes to hand on
    ProgramEnd end = ProgramEnd::exited;
    bool ending = false; ///< its group has been sent SIGTERM
    bool killed = false; ///< and then SIGKILL
    Clock::time_point grace_deadline;
};

// Starts the program in a process group of its own, every signal at its default, none blocked,
// standard input /dev/null, in the directory `directory` when it is not -1.
Result<pid_t> spawn(const ProgramCall& call, const Pipe& output, const Pipe& errors, int directory)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (directory >= 0) {
        posix_spawn_file_actions_addfchdir_np(&actions, directory);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write_end.get(), STDERR_FILENO);
    const posix::DefaultSignalAttributes attributes(true);

    std::vector<std::string> words{last_component(call.path)};
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    const posix::ExecWords argv(std::move(words));
    const posix::ExecWords envp(call.environment);
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, call.path.c_str(), &actions, &attributes.attributes, argv.get(), envp.get());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return errno_error(spawned);
    }
    return child;
}

// Everything the start needs, then the start itself; the failure says why it could not start.
Result<Running> start(const ProgramCall& call, const HostSessionSpace* space)
{
    // Asked first: where the spawn's exec cannot report back (a C library or an emulator that
    // gives a failed exec as exit code 127), a missing program would look like one that ran.
    if (::access(call.path.c_str(), X_OK) != 0) {
        return last_errno_error();
    }
    Pipe output;
    Pipe errors;
    Status opened = open_pipe(output);
    if (opened) {
        opened = open_pipe(errors);
    }
    if (!opened) {
        return opened.error();
    }
    const int directory = call.in_session_directory && space != nullptr ? space->programs_directory() : -1;
    if (call.in_session_directory && directory < 0) {
        return Error{ErrorKind::system, "there is no session directory"};
    }
    const auto spawned = spawn(call, output, errors, directory);
    if (!spawned) {
        return spawned.error();
    }
    Running running;
    running.child.pid = *spawned;
    running.child.handle.reset(static_cast<int>(::syscall(SYS_pidfd_open, running.child.pid, 0)));
    running.out.descriptor = std::move(output.read_end);
    running.err.descriptor = std::move(errors.read_end);
    running.deadline = Clock::now() + std::chrono::seconds(call.time_limit_s);
    return running;
}

// Ends the program's group: `exited` when the program has ended by itself and what is left of
// its group is ended with it (what it printed is still handed on), else why it is ended.
void end_group(Running& running, ProgramEnd why)
{
    if (why != ProgramEnd::exited && running.taking == Taking::more) {
        running.taking = Taking::drop_rest;
    }
    if (!running.ending) {
        running.end = why;
        running.ending = true;
        running.grace_deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
        signal_group(running.child, SIGTERM);
    }
}

// The time limit: SIGTERM to the group when it is reached, SIGKILL after the grace time. How
// long the next wait may last.
int apply_limit(Running& running)
{
    if (!running.ending && Clock::now() >= running.deadline) {
        end_group(running, ProgramEnd::over_time);
    }
    if (running.ending && !running.killed && Clock::now() >= running.grace_deadline) {
        signal_group(running.child, SIGKILL);
        running.killed = true;
    }
    int timeout = running.killed ? -1 : milliseconds_left(running.ending ? running.grace_deadline : running.deadline);
    if (!running.child.handle && !running.child.ended) {
        timeout = timeout < 0 ? end_look_ms : std::min(timeout, end_look_ms);
    }
    return timeout;
}

// Hands on what the program printed, as it comes, until it has ended and its output with it
// (or it was killed).
void collect(Running& running, ProgramOutput& output)
{
    char buffer[program_output_block];
    while (!running.child.ended || (!running.killed && (running.out.open() || running.err.open()))) {
        const int timeout = apply_limit(running);
        pollfd ready[3] = {{running.out.descriptor.get(), POLLIN, 0},
                           {running.err.descriptor.get(), POLLIN, 0},
                           {running.child.ended ? -1 : running.child.handle.get(), POLLIN, 0}};
        // Once a stop signal came, the waits go on without it: the program is being ended.
        const int count = stop_requested() ? ::poll(ready, 3, timeout) : wait_ready(ready, 3, timeout);
        if (count < 0 && errno == EINTR && stop_requested()) {
            end_group(running, ProgramEnd::stopped);
            continue;
        }
        if (!running.child.ended) {
            look_for_end(running.child);
            // What is left of its group is ended with it, also when it let the output go: the
            // pipes may reach their end before the program's end shows.
            if (running.child.ended) {
                end_group(running, ProgramEnd::exited);
            }
        }
        if (count <= 0) {
            continue;
        }
        if (ready[0].revents != 0) {
            const std::size_t got = read_stream(running.out, buffer, sizeof buffer);
            if (got > 0 && running.taking == Taking::more) {
                const auto handing_on = Clock::now();
                running.taking = output.take_output(std::string_view(buffer, got));
                running.deadline += Clock::now() - handing_on;
                if (running.taking == Taking::end_now) {
                    end_group(running, stop_requested() ? ProgramEnd::stopped : ProgramEnd::ended_by_host);
                }
            }
        }
        if (ready[1].revents != 0) {
            const std::size_t got = read_stream(running.err, buffer, sizeof buffer);
            take_error_bytes(running.error_line, std::string_view(buffer, got), output);
        }
    }
    if (!running.error_line.empty()) {
        output.take_error_line(running.error_line);
    }
}

// Reaps the program and tells how it ended.
ProgramOutcome reap(Running& running)
{
    Child& child = running.child;
    int status = 0;
    while (!child.reaped && ::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.reaped = true;
    if (running.end != ProgramEnd::exited) {
        return {running.end, -1};
    }
    if (child.signal != 0) {
        return {ProgramEnd::signalled, 128 + child.signal};
    }
    return {ProgramEnd::exited, child.code};
}

} // namespace

Result<ProgramOutcome> HostProgramRunner::run(const ProgramCall& call, ProgramOutput& output)
{
    auto running = start(call, space);
    if (!running) {
        return running.error();
    }
    collect(*running, output);
    return reap(*running);
}

void close_on_exec_from_3()
{
    const posix::UniqueDir open_descriptors(::opendir("/dev/fd"));
    if (!open_descriptors) {
        return;
    }
    const int listing = ::dirfd(open_descriptors.get());
    while (const dirent* entry = ::readdir(open_descriptors.get())) {
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor >= 3 && descriptor != listing) {
            const int flags = ::fcntl(descriptor, F_GETFD);
            if (flags >= 0) {
                ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
}

std::string absolute_path(const std::string& path)
{
    if (path.starts_with('/')) {
        return path;
    }
    char here[4096];
    return ::getcwd(here, sizeof here) != nullptr ? join_path(here, path) : path;
}

std::string own_program_directory(const char* argv0)
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program =
        length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string(argv0 != nullptr ? argv0 : "");
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : program.substr(0, slash);
}

} // namespace platform
