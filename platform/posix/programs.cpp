#include "platform/programs.h"
#include "platform/posix/stop_wait.h"
#include "platform/stop_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a program that was sent SIGTERM may take to tidy up before SIGKILL.
constexpr int grace_ms = 2000;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    ~Pipe()
    {
        for (const int end : {read_end, write_end}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
};

bool open_pipe(Pipe& pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    pipe.read_end = ends[0];
    pipe.write_end = ends[1];
    return true;
}

// Reads what is there into `into`; false once the pipe is at its end.
bool drain(int descriptor, std::string& into)
{
    char buffer[65536];
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Waits for the child; SIGKILL when it has not ended `grace_ms` after SIGTERM.
int end_child(pid_t child)
{
    ::kill(child, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < grace_ms; waited += 10) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string last_component(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ProgramOutcome HostProgramRunner::run(const ProgramCall& call)
{
    ProgramOutcome outcome;
    // Asked first: where the spawn's exec cannot report back (a C library or an emulator that
    // gives a failed exec as exit code 127), a missing program would look like one that ran.
    if (::access(call.path.c_str(), X_OK) != 0) {
        outcome.start_error = std::strerror(errno);
        return outcome;
    }
    Pipe output;
    Pipe errors;
    if (!open_pipe(output) || !open_pipe(errors)) {
        outcome.start_error = std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write_end, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) {
        sigaddset(&defaults, number);
    }
    sigset_t nothing_held;
    sigemptyset(&nothing_held);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &nothing_held);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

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
        outcome.start_error = std::strerror(spawned);
        return outcome;
    }
    ::close(output.write_end);
    output.write_end = -1;
    ::close(errors.write_end);
    errors.write_end = -1;

    const auto deadline = Clock::now() + std::chrono::seconds(call.time_limit_s);
    bool output_open = true;
    bool errors_open = true;
    ProgramEnd cut_short = ProgramEnd::exited;
    while (output_open || errors_open) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            cut_short = ProgramEnd::over_time;
            break;
        }
        pollfd ready[2] = {{output_open ? output.read_end : -1, POLLIN, 0}, {errors_open ? errors.read_end : -1, POLLIN, 0}};
        const int count = wait_ready(ready, 2, static_cast<int>(left));
        if (count < 0 && errno == EINTR && stop_requested()) {
            cut_short = ProgramEnd::stopped;
            break;
        }
        if (count <= 0) {
            continue;
        }
        if (ready[0].revents != 0) {
            output_open = drain(output.read_end, outcome.output);
        }
        if (ready[1].revents != 0) {
            errors_open = drain(errors.read_end, outcome.errors);
        }
    }
    int status = 0;
    if (cut_short != ProgramEnd::exited) {
        end_child(child);
        outcome.end = cut_short;
        return outcome;
    }
    // Its output is closed; a program that lives on past that still keeps to the time limit.
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (Clock::now() >= deadline || stop_requested()) {
            end_child(child);
            outcome.end = stop_requested() ? ProgramEnd::stopped : ProgramEnd::over_time;
            return outcome;
        }
        // A millisecond's wait in which a stop signal still gets through.
        wait_ready(nullptr, 0, 1);
    }
    if (WIFEXITED(status)) {
        outcome.end = ProgramEnd::exited;
        outcome.exit_code = WEXITSTATUS(status);
    } else {
        outcome.end = ProgramEnd::signalled;
        outcome.exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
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
