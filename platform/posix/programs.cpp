#include "platform/programs.h"
#include "platform/path.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/exec_words.h"
#include "platform/posix/stop_wait.h"
#include "platform/session_space.h"
#include "platform/stop_signals.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>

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

// The program that runs, for the SIGCHLD handler, which reaps it the moment it ends: it is never
// left a zombie while its output (a long transfer) is handed on. Before it is reaped, what is
// left of its group is sent SIGTERM, while its number, which is also its group's, is still its own.
volatile std::sig_atomic_t watched_pid = 0;
volatile std::sig_atomic_t watched_ended = 0;
volatile std::sig_atomic_t watched_code = -1;
volatile std::sig_atomic_t watched_signal = 0;

extern "C" void reap_watched(int)
{
    const int saved = errno;
    const pid_t pid = watched_pid;
    siginfo_t info{};
    if (pid > 0 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
        && info.si_pid == pid) {
        ::kill(-pid, SIGTERM);
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
        watched_code = info.si_code == CLD_EXITED ? info.si_status : -1;
        watched_signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
        watched_pid = 0;
        watched_ended = 1;
    }
    errno = saved;
}

// SIGCHLD held back while the program's state is looked at or its group signalled, so that the
// handler cannot reap it in between.
struct ChildEndHeld {
    ChildEndHeld()
    {
        sigset_t child_end;
        sigemptyset(&child_end);
        sigaddset(&child_end, SIGCHLD);
        ::sigprocmask(SIG_BLOCK, &child_end, &before);
    }
    ~ChildEndHeld() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }
    ChildEndHeld(const ChildEndHeld&) = delete;
    ChildEndHeld& operator=(const ChildEndHeld&) = delete;
    sigset_t before;
};

void watch_child_ends()
{
    struct sigaction action {};
    action.sa_handler = reap_watched;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
}

// The started program.
struct Child {
    pid_t pid = -1;
    UniqueFd handle;    ///< readable once it has ended; none where the kernel has no process descriptors
    bool ended = false; ///< it has ended (and is reaped); `code` and `signal` tell how
    int code = -1;
    int signal = 0;
};

// Whether the program has ended; the handler has reaped it then.
void look_for_end(Child& child)
{
    const ChildEndHeld held;
    reap_watched(SIGCHLD);
    if (watched_ended != 0) {
        child.ended = true;
        child.code = watched_code;
        child.signal = watched_signal;
    }
}

/// What is read of a process's stat line: its name (at most 16 bytes, in parentheses) and the
/// fields up to its parent's number fit well within it.
constexpr std::size_t stat_bytes = 512;

// The processes the host has below it: its children, which are its programs, and what they left
// (the host is their subreaper, so what they started comes back to it when they end).
std::vector<pid_t> own_children()
{
    std::vector<pid_t> children;
    const pid_t own = ::getpid();
    const posix::UniqueDir processes(::opendir("/proc"));
    while (processes) {
        const dirent* entry = ::readdir(processes.get());
        if (entry == nullptr) {
            break;
        }
        const long pid = std::atol(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        // pid (comm) state ppid ...: the name may hold anything, so the fields after its last ')'.
        // A process may end between the open and the read (ESRCH): it is no child then.
        const posix::UniqueFd stat_file(
            ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
        if (!stat_file) {
            continue;
        }
        std::array<char, stat_bytes> buffer{};
        const ssize_t got = ::read(stat_file.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            continue;
        }
        const std::string_view stat(buffer.data(), static_cast<std::size_t>(got));
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos || name_end + 4 > stat.size()) {
            continue;
        }
        if (std::atol(std::string(stat.substr(name_end + 4)).c_str()) == own) {
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    return children;
}

// Sends `number` to every process below the host.
void signal_descendants(int number)
{
    for (const pid_t child : own_children()) {
        ::kill(child, number);
    }
}

// The group's leader while it lives, else (it has ended and is reaped, and its number may be
// another's) every process that came back to the host: what the group left among them.
void signal_group(const Child& child, int number)
{
    const ChildEndHeld held;
    if (watched_pid == child.pid) {
        ::kill(-child.pid, number);
    } else {
        signal_descendants(number);
    }
}

// Ends everything the program left below the host, in its group or out of it (a program that
// detached itself, with a session of its own): SIGTERM, SIGKILL after the grace time; each is reaped.
void end_descendants()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
    std::set<pid_t> told;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        const auto children = own_children();
        if (children.empty()) {
            return;
        }
        const bool killing = Clock::now() >= deadline;
        for (const pid_t child : children) {
            if (killing || told.insert(child).second) {
                ::kill(child, killing ? SIGKILL : SIGTERM);
            }
        }
        ::poll(nullptr, 0, end_look_ms);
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

// In the started child, before its exec: a process group of its own, ended by the kernel should
// the host die (a SIGKILL leaves no one else to end it), every signal at its default, none
// blocked, standard input /dev/null, and the directory `directory` when it is not -1. A failure
// is reported on `report` as its error number. Only calls that are safe after fork.
[[noreturn]] void become_program(const char* path, char* const* argv, char* const* envp, int output, int errors,
                                 int directory, int report, pid_t host)
{
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, &by_default, nullptr);
    }
    sigset_t nothing_held;
    sigemptyset(&nothing_held);
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool ready =
        ::setpgid(0, 0) == 0 && ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == host
        && (directory < 0 || ::fchdir(directory) == 0) && null_input >= 0
        && ::dup2(null_input, STDIN_FILENO) == STDIN_FILENO && ::dup2(output, STDOUT_FILENO) == STDOUT_FILENO
        && ::dup2(errors, STDERR_FILENO) == STDERR_FILENO && ::sigprocmask(SIG_SETMASK, &nothing_held, nullptr) == 0;
    if (ready) {
        ::execve(path, argv, envp);
    }
    const int number = errno;
    [[maybe_unused]] const ssize_t told = ::write(report, &number, sizeof number);
    ::_exit(127);
}

// Starts the program (see become_program); its number, or why it could not start.
Result<pid_t> spawn(const ProgramCall& call, const Pipe& output, const Pipe& errors, int directory)
{
    std::vector<std::string> words{last_component(call.path)};
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    const posix::ExecWords argv(std::move(words));
    const posix::ExecWords envp(call.environment);
    Pipe report;
    if (const Status opened = open_pipe(report); !opened) {
        return opened.error();
    }
    const pid_t host = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        return last_errno_error();
    }
    if (child == 0) {
        become_program(call.path.c_str(), argv.get(), envp.get(), output.write_end.get(), errors.write_end.get(),
                       directory, report.write_end.get(), host);
    }
    // Its group is made here too, so that it is there before the child gets to it.
    ::setpgid(child, child);
    report.write_end.reset();
    int number = 0;
    ssize_t got = -1;
    while ((got = ::read(report.read_end.get(), &number, sizeof number)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof number)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return errno_error(number);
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
    // What the program starts comes back to the host when it is left, to be ended there.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    watch_child_ends();
    const auto spawned = [&] {
        // The handler learns of the program before it can end.
        const ChildEndHeld held;
        auto started = spawn(call, output, errors, directory);
        if (started) {
            watched_ended = 0;
            watched_pid = *started;
        }
        return started;
    }();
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

// How the program ended, once it has: what it left is ended then too.
ProgramOutcome outcome_of(Running& running)
{
    end_descendants();
    const Child& child = running.child;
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
    return outcome_of(*running);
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
