/*
 * Starts programs with their output on pipes, collects what they write and how they ended, and
 * makes the host conditions a test asks for: signals, a stopped program, a held directory, a file
 * size limit, a process without superuser rights. A program goes from start_program, through
 * send_signal, stop_when or continue_program as needed, to finish_program, which must come last
 * because it closes the pipes and reaps the process. Work without superuser rights runs in place
 * for an ordinary user; for the superuser it runs in a forked child that drops them, or through
 * setpriv.
 */
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include "platform/posix/exec_words.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace test_support {

const bool posix_host = true;
const int hangup_signal = SIGHUP;
const int interrupt_signal = SIGINT;
const int terminate_signal = SIGTERM;

bool send_signal(const RunningProgram& running, int signal_number)
{
    // True means that the signal could be sent, not that the program has acted on it.
    return ::kill(running.pid, signal_number) == 0;
}

void continue_program(const RunningProgram& running)
{
    ::kill(running.pid, SIGCONT);
}

bool make_fifo(const std::string& path)
{
    // The umask may narrow the mode; an existing path makes this fail, whatever is there.
    return ::mkfifo(path.c_str(), 0644) == 0;
}

struct DirectoryTurn::Holder {
    // An flock belongs to the open file, so a copy inherited through exec would keep the turn
    // after this holder is gone; O_CLOEXEC prevents that.
    explicit Holder(const std::string& path) : descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Holder()
    {
        // Closing the last descriptor of the open file gives up the lock, so no separate unlock is
        // needed.
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    int descriptor;
};

DirectoryTurn::DirectoryTurn(const std::string& path) : holder(std::make_unique<Holder>(path))
{
    // Without LOCK_NB this blocks until another holder gives up the turn; `held` stays false when
    // the directory could not be opened.
    held = holder->descriptor >= 0 && ::flock(holder->descriptor, LOCK_EX) == 0;
}

// Defaulted here and not in the header because the unique_ptr needs the complete Holder to delete
// it.
DirectoryTurn::~DirectoryTurn() = default;

namespace {

// A full path, since start_program uses execve, which does not search PATH.
constexpr const char* setpriv = "/usr/bin/setpriv";

} // namespace

std::string unprivileged_unavailable()
{
    if (::geteuid() != 0) {
        return {};
    }
    if (::getpwnam("nobody") == nullptr) {
        return "needs the user nobody, to give up the superuser's rights";
    }
    if (::access(setpriv, X_OK) != 0) {
        return std::string("needs ") + setpriv + " (util-linux), to start programs as the user nobody";
    }
    return {};
}

// The child's result travels through a pipe and its exit code says whether that result is whole.
// The child leaves by _exit, so exit handlers and buffered output copied from the parent do not
// run twice.
std::optional<std::string> in_child(const std::function<bool()>& prepare, const std::function<std::string()>& work)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (!prepare()) {
            ::_exit(1);
        }
        const std::string result = work();
        // A short or failed write becomes exit code 1, so the parent never takes a cut result for
        // a full one.
        const bool written = ::write(ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::string result;
    char buffer[4096];
    // Read to the end before waiting: a result larger than the pipe holds would otherwise leave
    // the child blocked in write and the parent in waitpid. After a failed fork no write end is
    // left open, and this ends at once.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> as_unprivileged_user(const std::function<std::string()>& work)
{
    if (::geteuid() != 0) {
        return work();
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return std::nullopt;
    }
    // Copied out first, as getpwnam returns storage that a later lookup may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The user id goes last: after setuid the process may no longer change its groups.
    return in_child([&] { return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; }, work);
}

std::optional<ProgramResult> run_unprivileged(const std::string& program, const std::vector<std::string>& args,
                                              const std::map<std::string, std::string>& environment)
{
    if (::geteuid() != 0) {
        return run_program(program, args, environment);
    }
    if (!unprivileged_unavailable().empty()) {
        return std::nullopt;
    }
    // Not null here: unprivileged_unavailable has just found the user.
    const passwd* nobody = ::getpwnam("nobody");
    // The "--" ends setpriv's own options, so arguments of the program that begin with a dash
    // reach it untouched.
    std::vector<std::string> command{"--reuid=" + std::to_string(nobody->pw_uid),
                                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--", program};
    command.insert(command.end(), args.begin(), args.end());
    return run_program(setpriv, command, environment);
}

// "UTC0" spells the zone out in full, so no time zone database is needed; tzset makes this process
// take it up.
bool local_time_is_utc()
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    return true;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return;
    }
    saved_limit = limit.rlim_cur;
    // Lowering the soft limit alone lets the destructor raise it again without special rights. A
    // `bytes` above the hard limit makes setrlimit fail, and `active` stays false.
    limit.rlim_cur = bytes;
    saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    // The limit is read again so that the hard limit is written back as it stands now.
    if (active && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = saved_limit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, saved_handler);
}

RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& environment, const std::string& directory,
                             const std::string& input)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    const platform::posix::ExecWords argv(std::move(words));
    // Both word lists are built before the fork: if the test has other threads, the child may not
    // allocate memory between fork and exec.
    const platform::posix::ExecWords envp(environment_words(environment));

    int output[2];
    int error[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile, which would hold the
    // output open. The copies dup2 makes lack the flag and survive the exec.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        // Opened before the chdir, so a relative `input` counts from the test's directory, while a
        // relative `program` counts from `directory`.
        const int null_input = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.get(), envp.get());
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(error[1]);
    return {child, output[0], error[0]};
}

ProgramResult finish_program(RunningProgram& running, std::chrono::milliseconds time_limit)
{
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    // Poll skips entries with a negative descriptor, so a closed end is marked by setting its fd
    // to -1.
    std::array<pollfd, 2> ends{{{running.output, POLLIN, 0}, {running.error, POLLIN, 0}}};
    std::array<std::string*, 2> texts{&result.output, &result.error};
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Whole milliseconds count: 0.4 ms left is 0 and already times out. The kill happens once;
        // after it poll waits without limit for the pipes to end.
        if (left.count() <= 0 && !result.timed_out) {
            result.timed_out = true;
            ::kill(running.pid, SIGKILL);
        }
        ::poll(ends.data(), ends.size(), result.timed_out ? -1 : static_cast<int>(left.count()));
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(ends[i].fd);
                ends[i].fd = -1;
            }
        }
    }
    int status = 0;
    ::waitpid(running.pid, &status, 0);
    // A program killed at the time limit gives exit_code -1 and end_signal 9.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The process is reaped and its number may be given to another, so the caller's copy is
    // cleared.
    running = {};
    return result;
}

bool stop_when(const RunningProgram& running, const std::function<bool()>& wanted)
{
    for (;; ::usleep(100)) {
        siginfo_t info{};
        // Looked at without stopping it first, and without reaping, so that an ended program
        // is still there for finish_program.
        if (!wanted()) {
            // With WNOHANG a running program leaves si_pid at 0; any other value means it has
            // ended.
            if (::waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0
                || info.si_pid != 0) {
                return false;
            }
            continue;
        }
        ::kill(running.pid, SIGSTOP);
        // The kill returns before the stop has taken effect, so this waits for it. An ended
        // program is left unreaped; the next waitid takes the stop report away, so that a later
        // round cannot mistake it for its own.
        if (::waitid(P_PID, static_cast<id_t>(running.pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0
            || info.si_code != CLD_STOPPED) {
            return false;
        }
        ::waitid(P_PID, static_cast<id_t>(running.pid), &info, WSTOPPED);
        // Asked again because the program ran on between the first look and the stop. If the
        // moment has passed it is continued and watched further; on true it stays stopped.
        if (wanted()) {
            return true;
        }
        ::kill(running.pid, SIGCONT);
    }
}

} // namespace test_support
