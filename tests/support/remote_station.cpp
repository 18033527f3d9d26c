/*
 * Runs a program with its standard streams on a TCP connection, a pair of pipes or a terminal, and
 * plays the station at the other end. The constructor makes the link, forks and closes the
 * program's ends in the test; sending and reading then use `to_program` and `from_program`, which
 * are one descriptor except with pipes. All reading goes through read_some, which gathers
 * `received` and sets `at_end` for the others to see. A `child` above 0 marks a process not yet
 * reaped, and ended() or wait() turns it to -1 with the exit code stored.
 */
#include "tests/support/remote_station.h"
#include "tests/support/run_program.h"

#include "platform/posix/exec_words.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// A request in bytes; Linux doubles it for its own bookkeeping, so more than this may be in
// flight.
constexpr int small_buffer = 4096;

// The emulator of a cross build, empty in a native one. A program started with a standard
// descriptor closed runs under it directly rather than through binfmt_misc: with the
// open-binary flag the kernel hands the emulator the program on the lowest free descriptor,
// the one the caller closed, and qemu-user leaves it open when that is descriptor 0.
constexpr std::string_view emulator = STATION_EMULATOR;

// Lets system calls that report failure as a negative value be written in one line; the exception
// names the call but not errno.
int checked(int value, const char* what)
{
    if (value < 0) {
        throw std::runtime_error(what);
    }
    return value;
}

int milliseconds_left(Clock::time_point deadline)
{
    // Cut to whole milliseconds, so 0.9 ms left counts as 0. Never negative, since poll takes a
    // negative time as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The two ends of a loopback TCP connection: the test's, then the program's.
std::pair<int, int> tcp_connection(bool small_buffers, int receive_buffer)
{
    const int listener = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one; getsockname then writes it into `address`
    // for the connect below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    checked(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
    checked(::listen(listener, 1), "listen");
    checked(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
    const int own = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    // Receive buffers are set before the connect, because the TCP window scale is settled while
    // connecting.
    if (small_buffers) {
        ::setsockopt(own, SOL_SOCKET, SO_RCVBUF, &small_buffer, sizeof small_buffer);
        ::setsockopt(own, SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer);
    }
    // Set after the small size, so it wins for the test's end when both are asked for.
    if (receive_buffer > 0) {
        ::setsockopt(own, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    // The kernel completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards.
    checked(::connect(own, reinterpret_cast<sockaddr*>(&address), sizeof address), "connect");
    const int theirs = checked(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
    ::close(listener);
    if (small_buffers) {
        ::setsockopt(theirs, SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer);
        ::setsockopt(theirs, SOL_SOCKET, SO_RCVBUF, &small_buffer, sizeof small_buffer);
    }
    return {own, theirs};
}

} // namespace

RemoteStation::RemoteStation(const std::vector<std::string>& command,
                             const std::map<std::string, std::string>& environment, Link link, Caller caller)
    : kind(link.kind)
{
    // A program that has ended shows as a failed write, not as the end of the test.
    std::signal(SIGPIPE, SIG_IGN);
    // The program's ends: standard input, and standard output and error.
    int program_input = -1;
    int program_output = -1;
    switch (link.kind) {
    case Kind::tcp: {
        // One socket serves both directions, so the same descriptor stands in both members and
        // must be closed once.
        const auto [own, theirs] = tcp_connection(link.small_buffers, link.receive_buffer);
        to_program = from_program = own;
        program_input = program_output = theirs;
        break;
    }
    case Kind::pipes: {
        int input[2];
        int output[2];
        checked(::pipe2(input, O_CLOEXEC), "pipe");
        checked(::pipe2(output, O_CLOEXEC), "pipe");
        // The size bounds how much the program can write before it blocks on a test that does not
        // read. The kernel may round it up.
        if (link.pipe_size > 0) {
            checked(::fcntl(output[0], F_SETPIPE_SZ, link.pipe_size), "F_SETPIPE_SZ");
        }
        program_input = input[0];
        to_program = input[1];
        from_program = output[0];
        program_output = output[1];
        break;
    }
    case Kind::pty: {
        int master = -1;
        int slave = -1;
        termios raw{};
        ::cfmakeraw(&raw);
        // Raw mode passes bytes unchanged, without echo or line editing. openpty cannot set
        // close-on-exec itself, so it is added afterwards; otherwise the program would inherit the
        // master too.
        checked(::openpty(&master, &slave, nullptr, &raw, nullptr), "openpty");
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        to_program = from_program = master;
        program_input = program_output = slave;
        break;
    }
    }

    const platform::posix::ExecWords envp(environment_words(environment));
    std::vector<std::string> words = command;
    // The emulator goes in front and becomes the program to execute: {prog, arg} turns into
    // {emulator, prog, arg}.
    if (!caller.closed.empty() && !emulator.empty()) {
        words.insert(words.begin(), std::string(emulator));
    }
    const platform::posix::ExecWords argv(std::move(words));
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int number : caller.blocked) {
        sigaddset(&blocked, number);
    }
    // Opened before the fork, so that a failure throws in the test instead of being lost in the
    // child.
    const int device =
        caller.input_device.empty() ? -1 : checked(::open(caller.input_device.c_str(), O_RDONLY | O_CLOEXEC), "open");
    child = ::fork();
    if (child == 0) {
        // The setsid has to come first: a terminal can become the controlling one only of a
        // session leader that has none yet.
        if (link.kind == Kind::pty) {
            // A terminal session of its own, the terminal its controlling one, as a login gets.
            ::setsid();
            ::ioctl(program_input, TIOCSCTTY, 0);
        }
        ::dup2(device >= 0 ? device : program_input, STDIN_FILENO);
        ::dup2(program_output, STDOUT_FILENO);
        ::dup2(program_output, STDERR_FILENO);
        // Ignored signals and the blocked mask outlast execve, whereas handlers would be reset;
        // that is how the program comes to start with them.
        for (const int number : caller.ignored) {
            ::signal(number, SIG_IGN);
        }
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        // After the dup2 calls, which would otherwise open the standard descriptors again.
        for (const int descriptor : caller.closed) {
            ::close(descriptor);
        }
        for (const int descriptor : caller.handed) {
            // open gives the lowest free number. With 0 closed and 0 handed it returns 0 itself,
            // which must then stay open; any other number is copied into place and closed.
            const int null = ::open("/dev/null", O_RDONLY);
            if (null != descriptor) {
                ::dup2(null, descriptor);
                ::close(null);
            }
        }
        ::execve(argv.get()[0], argv.get(), envp.get());
        ::_exit(127);
    }
    // From here the program holds the only ends of its own: its exit closes the connection.
    if (device >= 0) {
        ::close(device);
    }
    ::close(program_input);
    // With TCP and a terminal both names hold one descriptor, and a second close could hit a
    // number reused since.
    if (program_output != program_input) {
        ::close(program_output);
    }
}

RemoteStation::~RemoteStation()
{
    // Killed before waiting, so that a program still running cannot hold up the end of the test.
    if (child > 0) {
        ::kill(child, SIGKILL);
        wait();
    }
    hang_up();
}

void RemoteStation::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL works on sockets only; for pipes and terminals the ignored SIGPIPE turns a
        // write to an ended program into an error.
        const ssize_t done = kind == Kind::tcp ? ::send(to_program, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                               : ::write(to_program, bytes.data(), bytes.size());
        // The rest is dropped without a report. A write may also block while the program does not
        // read; send_while_reading is the way to send much.
        if (done <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

void RemoteStation::end_input()
{
    // TCP closes the sending half alone, so the program's output can still be read. With pipes, -1
    // keeps hang_up from closing the descriptor again. A terminal is left as it is.
    if (kind == Kind::tcp) {
        ::shutdown(to_program, SHUT_WR);
    } else if (kind == Kind::pipes) {
        ::close(to_program);
        to_program = -1;
    }
}

// The end of the connection reads as 0 bytes; on a terminal whose other side is all closed, as EIO.
bool RemoteStation::read_some(int timeout_ms, std::size_t most)
{
    if (at_end) {
        return false;
    }
    pollfd ready{from_program, POLLIN, 0};
    // False stands for a timeout as well as for the end; callers tell them apart by `at_end`.
    if (::poll(&ready, 1, timeout_ms) <= 0) {
        return false;
    }
    char buffer[65536];
    const ssize_t got = ::read(from_program, buffer, std::min(most, sizeof buffer));
    if (got <= 0) {
        at_end = true;
        return false;
    }
    // Counted even when the bytes are discarded; read_until searches `received` and so cannot find
    // discarded text.
    received_bytes += static_cast<std::size_t>(got);
    if (!discard) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool RemoteStation::read_until(std::string_view text, std::size_t from, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Searched anew from `from` after each read, so a text split over two reads is found: "CONN",
    // then "ECTED".
    while (received.find(text, from) == std::string::npos) {
        const int left = milliseconds_left(deadline);
        if (left == 0 || !read_some(left)) {
            return false;
        }
    }
    return true;
}

bool RemoteStation::read_to_end(int timeout_ms, bool slowly)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!at_end) {
        const int left = milliseconds_left(deadline);
        if (left == 0) {
            return false;
        }
        // No bytes and no end means that the time ran out. Reading slowly takes at most 1024 bytes
        // per 2 ms pause, about 512000 bytes a second, to let the program's output back up.
        if (!read_some(left, slowly ? 1024 : 65536) && !at_end) {
            return false;
        }
        if (slowly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

// Reads whatever the program writes between pieces, so that neither side blocks with both
// directions full. Returns the bytes taken by the link, fewer than given on timeout, end or error;
// 1300 bytes go out as 512, 512 and 276 if each write is taken whole.
std::size_t RemoteStation::send_while_reading(std::string_view bytes, int timeout_ms)
{
    // Pieces small enough that a write after POLLOUT never blocks, on any kind of link.
    constexpr std::size_t piece = 512;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::size_t sent = 0;
    while (sent < bytes.size() && !at_end && to_program >= 0) {
        const int left = milliseconds_left(deadline);
        if (left == 0) {
            break;
        }
        const bool one_end = to_program == from_program;
        pollfd ready[2]{{to_program, static_cast<short>(one_end ? POLLOUT | POLLIN : POLLOUT), 0},
                        {from_program, POLLIN, 0}};
        // A timeout or an interrupting signal leads back to the deadline check at the top.
        if (::poll(ready, one_end ? 1 : 2, left) <= 0) {
            continue;
        }
        // A shared descriptor was polled as one entry, so its result is copied for the reading
        // check below.
        if (one_end) {
            ready[1].revents = ready[0].revents;
        }
        // A hang-up is read as well: that sets `at_end` and ends the loop, which would otherwise
        // keep waking at once.
        if ((ready[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            read_some(0);
        }
        if ((ready[0].revents & POLLOUT) != 0) {
            const std::size_t size = std::min(piece, bytes.size() - sent);
            const ssize_t done = kind == Kind::tcp
                                     ? ::send(to_program, bytes.data() + sent, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                     : ::write(to_program, bytes.data() + sent, size);
            // A full buffer or an interruption is no failure; the same piece is tried again in the
            // next round.
            if (done < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
            sent += done > 0 ? static_cast<std::size_t>(done) : 0;
        }
    }
    return sent;
}

void RemoteStation::hang_up()
{
    if (from_program >= 0) {
        ::close(from_program);
    }
    if (to_program >= 0 && to_program != from_program) {
        ::close(to_program);
    }
    // Makes a second call harmless, such as the destructor's after the test has hung up itself.
    to_program = from_program = -1;
}

void RemoteStation::signal(int number) const
{
    // After reaping `child` is -1, and kill with -1 would signal every process the user may
    // signal.
    if (child > 0) {
        ::kill(child, number);
    }
}

bool RemoteStation::ended()
{
    int status = 0;
    if (child <= 0) {
        return true;
    }
    rusage usage{};
    // wait4 returns 0 while the program runs. It reaps an ended one and also gives its peak
    // memory, which Linux counts in KiB.
    if (::wait4(child, &status, WNOHANG, &usage) != child) {
        return false;
    }
    peak_kib = usage.ru_maxrss;
    end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The number may now belong to another process; -1 also makes later calls return true at once.
    child = -1;
    return true;
}

int RemoteStation::wait(int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended()) {
        if (Clock::now() >= deadline) {
            // A program past its time is killed and reaped here, without ended(), so `peak_kib`
            // and `end_signal` keep their earlier values.
            timed_out = true;
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            child = -1;
            exit_code = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // For a program reaped earlier the loop is skipped and the stored code is returned again.
    return exit_code;
}

} // namespace test_support
