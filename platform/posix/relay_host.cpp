#include "platform/relay_host.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/exec_words.h"
#include "platform/posix/spawn_attributes.h"
#include "platform/posix/stop_wait.h"
#include "platform/posix/tcp_socket.h"
#include "platform/stop_signals.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// What one read takes from the service or a session at most.
constexpr std::size_t read_block = 4096;
// What the kernel holds of a session's output for the relay, as asked of it (it keeps about twice
// that): little, so that after //CUT hardly more than what waits at the TNC still goes out.
constexpr int session_send_buffer = 2048;
// While the sessions end, whether they have is looked at this often.
constexpr std::chrono::milliseconds reap_interval{20};

int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string own_program()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Writes what `descriptor` takes now of the front of `pending`; false when it is gone.
bool write_pending(int descriptor, std::string& pending)
{
    while (!pending.empty()) {
        const ssize_t sent = ::send(descriptor, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            pending.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

struct Session {
    pid_t pid = -1;
    posix::UniqueFd socket;
    std::string pending; ///< from the remote, not taken yet
};

struct PosixRelayHost final : RelayHost {
    Status connect_service(const HostPort& address, int timeout_ms) override
    {
        drop_service();
        auto socket = posix::connect_tcp_socket(address, timeout_ms);
        if (!socket) {
            return socket.error();
        }
        service = std::move(*socket);
        return {};
    }

    void drop_service() override
    {
        service.reset();
        service_out.clear();
    }

    void send_service(std::string_view bytes) override
    {
        if (service) {
            service_out.append(bytes);
        }
    }

    Status start_session(int id, const std::vector<std::string>& arguments) override
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            return last_errno_error();
        }
        posix::UniqueFd ours(ends[0]);
        const posix::UniqueFd theirs(ends[1]);
        if (::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK) != 0) {
            return last_errno_error();
        }
        ::setsockopt(theirs.get(), SOL_SOCKET, SO_SNDBUF, &session_send_buffer, sizeof session_send_buffer);
        auto pid = spawn(arguments, theirs.get());
        if (!pid) {
            return pid.error();
        }
        sessions[id] = Session{*pid, std::move(ours), {}};
        return {};
    }

    bool to_session(int id, std::string_view bytes) override
    {
        const auto found = sessions.find(id);
        if (found == sessions.end()) {
            return true;
        }
        if (found->second.pending.size() + bytes.size() > session_input_max) {
            return false;
        }
        found->second.pending.append(bytes);
        return true;
    }

    void end_session(int id) override
    {
        const auto found = sessions.find(id);
        if (found != sessions.end()) {
            ending.push_back(found->second.pid);
            sessions.erase(found);
        }
    }

    RelayEvent wait(int timeout_ms, const std::function<std::size_t(int)>& room) override
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
        for (;;) {
            reap();
            std::vector<pollfd> watched;
            std::vector<int> ids; // the session of each entry after the service's; 0 for it
            std::vector<std::size_t> rooms;
            if (service) {
                watched.push_back({service.get(), static_cast<short>(POLLIN | (service_out.empty() ? 0 : POLLOUT)), 0});
                ids.push_back(0);
                rooms.push_back(read_block);
            }
            for (const auto& [id, session] : sessions) {
                const std::size_t may = room(id);
                const short events =
                    static_cast<short>((may > 0 ? POLLIN : 0) | (session.pending.empty() ? 0 : POLLOUT));
                // A session that may hand over nothing is not looked at, so that its end is seen
                // only after all it sent has been read.
                watched.push_back({events == 0 ? -1 : session.socket.get(), events, 0});
                ids.push_back(id);
                rooms.push_back(std::min(may, read_block));
            }
            // Sessions that are ending are looked at now and then until they have.
            int wait_ms = timeout_ms < 0 ? -1 : milliseconds_left(deadline);
            if (!ending.empty()) {
                const int reap_ms = static_cast<int>(reap_interval.count());
                wait_ms = wait_ms < 0 ? reap_ms : std::min(wait_ms, reap_ms);
            }
            const int count = wait_ready(watched.data(), watched.size(), wait_ms);
            if (count < 0 && errno == EINTR && stop_requested()) {
                return RelayEvent{RelayEvent::Kind::stopped, 0, {}, {}};
            }
            if (count > 0) {
                const std::size_t first = turn++ % watched.size();
                for (std::size_t step = 0; step < watched.size(); ++step) {
                    const std::size_t at = (first + step) % watched.size();
                    if (watched[at].revents == 0) {
                        continue;
                    }
                    if (auto event = serve_ready(watched[at], ids[at], rooms[at])) {
                        return std::move(*event);
                    }
                }
            }
            if (timeout_ms >= 0 && Clock::now() >= deadline) {
                return RelayEvent{RelayEvent::Kind::timeout, 0, {}, {}};
            }
        }
    }

    void end_all_sessions(int grace_ms) override
    {
        for (auto& [id, session] : sessions) {
            ending.push_back(session.pid);
        }
        sessions.clear();
        for (const pid_t pid : ending) {
            ::kill(pid, SIGTERM);
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
        while (reap() && Clock::now() < deadline) {
            std::this_thread::sleep_for(reap_interval);
        }
        for (const pid_t pid : ending) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ending.clear();
    }

    ~PosixRelayHost() override { end_all_sessions(0); }

    // Collects the sessions' processes that have ended; whether some are left.
    bool reap()
    {
        std::erase_if(ending, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
        return !ending.empty();
    }

    Result<pid_t> spawn(const std::vector<std::string>& arguments, int link)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, link, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, link, STDOUT_FILENO);
        // In station-host's own process group: a stop signal to the group reaches the sessions too.
        const posix::DefaultSignalAttributes attributes(false);
        std::vector<std::string> words{"station-host"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const posix::ExecWords argv(std::move(words));
        pid_t child = -1;
        const int spawned =
            ::posix_spawn(&child, program.c_str(), &actions, &attributes.attributes, argv.get(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return errno_error(spawned);
        }
        return child;
    }

    // What a ready descriptor brings: an event, or nothing when it only took what was written.
    std::optional<RelayEvent> serve_ready(const pollfd& ready, int id, std::size_t may)
    {
        if (id == 0) {
            if ((ready.revents & POLLOUT) != 0 && !write_pending(service.get(), service_out)) {
                return closed_service(last_errno_error().reason);
            }
            if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                return std::nullopt;
            }
            std::string bytes(read_block, '\0');
            const ssize_t got = ::recv(service.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
            if (got > 0) {
                bytes.resize(static_cast<std::size_t>(got));
                return RelayEvent{RelayEvent::Kind::service_bytes, 0, std::move(bytes), {}};
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                return std::nullopt;
            }
            return closed_service(got == 0 ? "closed by the TNC" : last_errno_error().reason);
        }
        Session& session = sessions.at(id);
        if ((ready.revents & POLLOUT) != 0 && !write_pending(session.socket.get(), session.pending)) {
            session.pending.clear();
        }
        if (may == 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return std::nullopt;
        }
        std::string bytes(may, '\0');
        const ssize_t got = ::recv(session.socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (got > 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return RelayEvent{RelayEvent::Kind::session_bytes, id, std::move(bytes), {}};
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return std::nullopt;
        }
        end_session(id);
        return RelayEvent{RelayEvent::Kind::session_closed, id, {}, {}};
    }

    RelayEvent closed_service(std::string reason)
    {
        drop_service();
        return RelayEvent{RelayEvent::Kind::service_closed, 0, {}, std::move(reason)};
    }

    std::string program = own_program();
    posix::UniqueFd service;
    std::string service_out;
    std::map<int, Session> sessions;
    std::vector<pid_t> ending; ///< the processes of sessions whose links are closed, not collected yet
    std::size_t turn = 0;
};

} // namespace

std::unique_ptr<RelayHost> open_host_relay()
{
    return std::make_unique<PosixRelayHost>();
}

} // namespace platform
