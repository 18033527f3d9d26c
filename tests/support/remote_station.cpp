#include "tests/support/remote_station.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {

constexpr int small_buffer = 4096;

int checked(int value, const char* what)
{
    if (value < 0) {
        throw std::runtime_error(what);
    }
    return value;
}

} // namespace

RemoteStation::RemoteStation(const std::vector<std::string>& command,
                             const std::map<std::string, std::string>& environment, Link link)
{
    const int listener = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    checked(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
    checked(::listen(listener, 1), "listen");
    checked(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
    socket = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    if (link.small_buffers) {
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small_buffer, sizeof small_buffer);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer);
    }
    checked(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), "connect");
    const int connection = checked(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
    ::close(listener);
    if (link.small_buffers) {
        ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer);
        ::setsockopt(connection, SOL_SOCKET, SO_RCVBUF, &small_buffer, sizeof small_buffer);
    }

    std::vector<std::string> settings;
    for (const auto& [name, value] : environment) {
        settings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& setting : settings) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    child = ::fork();
    if (child == 0) {
        ::dup2(connection, STDIN_FILENO);
        ::dup2(connection, STDOUT_FILENO);
        ::dup2(connection, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // From here the program holds the only server end: its exit closes the connection.
    ::close(connection);
}

RemoteStation::~RemoteStation()
{
    if (child > 0) {
        ::kill(child, SIGKILL);
        wait();
    }
    if (socket >= 0) {
        ::close(socket);
    }
}

void RemoteStation::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (done <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

bool RemoteStation::read_until(std::string_view text, std::size_t from, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received.find(text, from) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool RemoteStation::read_to_end(int timeout_ms, bool slowly)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::recv(socket, buffer, slowly ? 1024 : sizeof buffer, 0);
        if (got <= 0) {
            return got == 0;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        if (slowly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void RemoteStation::hang_up()
{
    ::close(socket);
    socket = -1;
}

void RemoteStation::signal(int number) const
{
    ::kill(child, number);
}

int RemoteStation::wait()
{
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test_support
