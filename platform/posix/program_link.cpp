#include "platform/connection.h"

#include "platform/posix/descriptor.h"
#include "platform/posix/exec_words.h"
#include "platform/posix/write_all.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// How long a program whose input has closed may take to end by itself.
constexpr int ending_grace_ms = 1000;
constexpr int ending_poll_ms = 5;
constexpr std::size_t receive_block = 65536;

struct ProgramLink final : Connection {
    ProgramLink(pid_t child, posix::UniqueFd to, posix::UniqueFd from)
        : child(child), to(std::move(to)), from(std::move(from))
    {}
    ~ProgramLink() override
    {
        to.reset();
        from.reset();
        int status = 0;
        for (int waited = 0; waited < ending_grace_ms; waited += ending_poll_ms) {
            if (::waitpid(child, &status, WNOHANG) != 0) {
                return;
            }
            const timespec pause{0, ending_poll_ms * 1'000'000L};
            ::nanosleep(&pause, nullptr);
        }
        ::kill(child, SIGTERM);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ProgramLink(const ProgramLink&) = delete;
    ProgramLink& operator=(const ProgramLink&) = delete;

    Result<Arrival> receive(std::string& into, int timeout_ms) override
    {
        pollfd ready{from.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, timeout_ms);
        if (polled < 0) {
            return errno == EINTR ? Result<Arrival>(Arrival::quiet) : Result<Arrival>(last_errno_error());
        }
        if (polled == 0) {
            return Arrival::quiet;
        }
        const std::size_t before = into.size();
        into.resize(before + receive_block);
        const ssize_t got = ::read(from.get(), into.data() + before, receive_block);
        into.resize(before + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got > 0) {
            return Arrival::bytes;
        }
        if (got == 0) {
            return Arrival::ended;
        }
        return errno == EINTR || errno == EAGAIN ? Result<Arrival>(Arrival::quiet)
                                                 : Result<Arrival>(last_errno_error());
    }

    Status send(std::string_view bytes) override { return posix::write_all(to.get(), bytes); }

    pid_t child;
    posix::UniqueFd to;
    posix::UniqueFd from;
};

Status open_pipe(posix::UniqueFd& read_end, posix::UniqueFd& write_end)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return last_errno_error();
    }
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return {};
}

} // namespace

Result<std::unique_ptr<Connection>> HostProgramLinks::start(std::span<const std::string> words)
{
    if (words.empty()) {
        return errno_error(EINVAL);
    }
    // A program that has ended is seen as a failed write, not as a signal that ends this one.
    ::signal(SIGPIPE, SIG_IGN);
    posix::UniqueFd input_read, input_write, output_read, output_write;
    if (Status opened = open_pipe(input_read, input_write); !opened) {
        return opened.error();
    }
    if (Status opened = open_pipe(output_read, output_write); !opened) {
        return opened.error();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_write.get(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &broken_pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const posix::ExecWords argv(std::vector<std::string>(words.begin(), words.end()));
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv.words[0].c_str(), &actions, &attributes, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return errno_error(spawned);
    }
    return std::unique_ptr<Connection>(
        std::make_unique<ProgramLink>(child, std::move(input_write), std::move(output_read)));
}

} // namespace platform
