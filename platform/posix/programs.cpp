#include "platform/path.h"
#include "platform/programs.h"
#include "platform/session_space.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/stop_wait.h"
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

void reap(Child& child)
{
    int status = 0;
    while (!child.reaped && ::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.reaped = true;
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

// Starts the program in a process group of its own, every signal at its default, none blocked,
// in the directory `directory` when it is not -1.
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t every_signal;
    sigfillset(&every_signal);
    sigset_t nothing_held;
    sigemptyset(&nothing_held);
    posix_spawnattr_setsigdefault(&attributes, &every_signal);
    posix_spawnattr_setsigmask(&attributes, &nothing_held);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> words{last_component(call.path)};
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> settings = call.environment;
    std::vector<char*> envp;
    for (auto& setting : settings) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, call.path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return errno_error(spawned);
    }
    return child;
}

} // namespace

ProgramOutcome HostProgramRunner::run(const ProgramCall& call, ProgramOutput& output)
{
    ProgramOutcome outcome;
    // Asked first: where the spawn's exec cannot report back (a C library or an emulator that
    // gives a failed exec as exit code 127), a missing program would look like one that ran.
    if (::access(call.path.c_str(), X_OK) != 0) {
        outcome.start_error = last_errno_error().reason;
        return outcome;
    }
    Pipe output_pipe;
    Pipe error_pipe;
    Status opened = open_pipe(output_pipe);
    if (opened) {
        opened = open_pipe(error_pipe);
    }
    if (!opened) {
        outcome.start_error = opened.error().reason;
        return outcome;
    }
    const int directory = call.in_session_directory ? (space != nullptr ? space->programs_directory() : -1) : -1;
    if (call.in_session_directory && directory < 0) {
        outcome.start_error = "there is no session directory";
        return outcome;
    }
    const auto spawned = spawn(call, output_pipe, error_pipe, directory);
    if (!spawned) {
        outcome.start_error = spawned.error().reason;
        return outcome;
    }
    Child child;
    child.pid = *spawned;
    child.handle.reset(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
    Stream out{std::move(output_pipe.read_end)};
    Stream err{std::move(error_pipe.read_end)};
    output_pipe.write_end.reset();
    error_pipe.write_end.reset();

    // The program's clock: its deadline moves on by the time its output takes to be handed on.
    auto deadline = Clock::now() + std::chrono::seconds(call.time_limit_s);
    ProgramEnd end = ProgramEnd::exited;
    Taking taking = Taking::more;
    bool ending = false; // its group has been sent SIGTERM
    bool killed = false; // and then SIGKILL
    Clock::time_point grace_deadline;
    // Ends the program's group: `exited` when the program has ended by itself and what is left
    // of its group is ended with it (what it printed is still handed on), else why it is ended.
    const auto end_group = [&](ProgramEnd why) {
        if (why != ProgramEnd::exited && taking == Taking::more) {
            taking = Taking::drop_rest;
        }
        if (!ending) {
            end = why;
            ending = true;
            grace_deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
            signal_group(child, SIGTERM);
        }
    };
    std::string error_line;
    char buffer[program_output_block];
    for (;;) {
        if (child.ended && (killed || (!out.open() && !err.open()))) {
            break;
        }
        if (!ending && Clock::now() >= deadline) {
            end_group(ProgramEnd::over_time);
        }
        if (ending && !killed && Clock::now() >= grace_deadline) {
            signal_group(child, SIGKILL);
            killed = true;
        }
        pollfd ready[3] = {{out.descriptor.get(), POLLIN, 0},
                           {err.descriptor.get(), POLLIN, 0},
                           {child.ended ? -1 : child.handle.get(), POLLIN, 0}};
        int timeout = killed ? -1 : milliseconds_left(ending ? grace_deadline : deadline);
        if (!child.handle && !child.ended) {
            timeout = timeout < 0 ? end_look_ms : std::min(timeout, end_look_ms);
        }
        // Once a stop signal came, the waits go on without it: the program is being ended.
        const int count = stop_requested() ? ::poll(ready, 3, timeout) : wait_ready(ready, 3, timeout);
        if (count < 0 && errno == EINTR && stop_requested()) {
            end_group(ProgramEnd::stopped);
            continue;
        }
        if (!child.ended) {
            look_for_end(child);
            // What is left of its group is ended with it, also when it let the output go: the
            // pipes may reach their end before the program's end shows.
            if (child.ended) {
                end_group(ProgramEnd::exited);
            }
        }
        if (count <= 0) {
            continue;
        }
        if (ready[0].revents != 0) {
            const std::size_t got = read_stream(out, buffer, sizeof buffer);
            if (got > 0 && taking == Taking::more) {
                const auto handing_on = Clock::now();
                taking = output.take_output(std::string_view(buffer, got));
                deadline += Clock::now() - handing_on;
                if (taking == Taking::end_now) {
                    end_group(stop_requested() ? ProgramEnd::stopped : ProgramEnd::ended_by_host);
                }
            }
        }
        if (ready[1].revents != 0) {
            const std::size_t got = read_stream(err, buffer, sizeof buffer);
            take_error_bytes(error_line, std::string_view(buffer, got), output);
        }
    }
    if (!error_line.empty()) {
        output.take_error_line(error_line);
    }
    reap(child);
    outcome.end = end;
    if (end == ProgramEnd::exited) {
        outcome.end = child.signal != 0 ? ProgramEnd::signalled : ProgramEnd::exited;
        outcome.exit_code = child.signal != 0 ? 128 + child.signal : child.code;
    }
    return outcome;
}

void close_on_exec_from_3()
{
    DIR* open_descriptors = ::opendir("/dev/fd");
    if (open_descriptors == nullptr) {
        return;
    }
    const int listing = ::dirfd(open_descriptors);
    while (const dirent* entry = ::readdir(open_descriptors)) {
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor >= 3 && descriptor != listing) {
            const int flags = ::fcntl(descriptor, F_GETFD);
            if (flags >= 0) {
                ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
    ::closedir(open_descriptors);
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
    std::string program = length > 0 ? std::string(path, static_cast<std::size_t>(length))
                                     : std::string(argv0 != nullptr ? argv0 : "");
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : program.substr(0, slash);
}

} // namespace platform
