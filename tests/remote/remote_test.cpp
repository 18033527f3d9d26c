// The servers run as remote commands, the way a socket unit with Accept=yes or an AX.25 daemon
// runs them: the accepted connection is the program's standard input and output. What the
// remote end receives must be exactly what the program prints when run directly, down to the
// last byte before it exits, and the part files must be the same.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::list_directory;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using Environment = std::map<std::string, std::string>;

constexpr int reply_timeout_ms = 30000;

struct Served {
    int exit_code = -1;
    std::string received;
    bool timed_out = false;
};

struct Fd {
    explicit Fd(int value) : value(value)
    {
        if (value < 0) {
            throw std::runtime_error("socket call failed");
        }
    }
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void close()
    {
        if (value >= 0) {
            ::close(value);
            value = -1;
        }
    }
    int value;
};

void send_all(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) {
            return; // the program is gone; what it sent is still to be read
        }
        sent += static_cast<std::size_t>(done);
    }
}

// What the remote station does on the connection.
struct RemoteEnd {
    std::vector<std::string> sends;     ///< each in its own write, 100 ms apart
    bool closes_after_sending = false;  ///< else its sending side stays open: waiting for more shows as a timeout
    bool reads_slowly = false;          ///< small socket buffers and 5 ms after every 1 KiB, like a radio link
};

// Listens on a loopback port, connects to it, runs `command` on the accepted connection, and
// reads what arrives until the program's end closes the connection.
Served serve_once(const std::vector<std::string>& command, const Environment& environment, const RemoteEnd& remote)
{
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.value, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener.value, 1) != 0
        || ::getsockname(listener.value, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    constexpr int small_buffer = 4096;
    if (remote.reads_slowly) {
        ::setsockopt(client.value, SOL_SOCKET, SO_RCVBUF, &small_buffer, sizeof small_buffer);
    }
    if (::connect(client.value, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to the loopback listener");
    }
    Fd connection(::accept4(listener.value, nullptr, nullptr, SOCK_CLOEXEC));
    if (remote.reads_slowly) {
        ::setsockopt(connection.value, SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer);
    }

    std::vector<std::string> env_strings;
    for (const auto& [name, value] : environment) {
        env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : env_strings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(connection.value, STDIN_FILENO);
        ::dup2(connection.value, STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // From here the program holds the only server end: its exit closes the connection.
    connection.close();
    listener.close();

    Served served;
    for (std::size_t i = 0; i < remote.sends.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        send_all(client.value, remote.sends[i]);
    }
    if (remote.closes_after_sending) {
        ::shutdown(client.value, SHUT_WR);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply_timeout_ms);
    char buffer[4096];
    const std::size_t chunk = remote.reads_slowly ? 1024 : sizeof buffer;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{client.value, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            served.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t got = ::recv(client.value, buffer, chunk, 0);
        if (got <= 0) {
            break;
        }
        served.received.append(buffer, static_cast<std::size_t>(got));
        if (remote.reads_slowly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    served.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return served;
}

// Short texts are shown whole when they differ; long ones by their sizes and first difference.
void expect_same_bytes(const std::string& expected, const std::string& actual)
{
    constexpr std::size_t shown_whole = 2048;
    if (expected.size() <= shown_whole && actual.size() <= shown_whole) {
        EXPECT_EQ(expected, actual);
        return;
    }
    const auto [difference, ignored] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    EXPECT_EQ(expected.size(), actual.size());
    EXPECT_TRUE(expected == actual) << "first difference at byte " << (difference - expected.begin());
}

// Every part file of one directory, by name, with its bytes.
std::map<std::string, std::string> files_in(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& name : list_directory(directory)) {
        files[name] = read_file(directory + "/" + name);
    }
    return files;
}

// The bundled sample offer (a short text, a binary of three parts) and a lower-case host name;
// each comparison gets fresh output directories for the direct and the remote run.
class RemoteCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"README.TXT", "TEST.BIN"}) {
            write_file(offer.path + "/" + name, read_file(std::string(SAMPLE_OFFER) + "/" + name));
        }
        write_file(offer.path + "/notes.txt", "lower-case host name\n");
    }
    Environment environment(const ScratchDir& out) const
    {
        return {{"SERVINDIR", offer.path}, {"SERVOUTDIR", out.path}};
    }

    // Runs `program direct_args` directly and `remote_command` behind the listener, with `remote`
    // at the other end, and compares output, exit code and the part files written.
    // Returns the part files of the remote run.
    std::map<std::string, std::string> expect_same(const std::string& program,
                                                   const std::vector<std::string>& direct_args,
                                                   const std::vector<std::string>& remote_command,
                                                   const RemoteEnd& remote)
    {
        ScratchDir direct_out;
        ScratchDir remote_out;
        const auto direct = run_program(program, direct_args, environment(direct_out));
        const auto served = serve_once(remote_command, environment(remote_out), remote);
        EXPECT_FALSE(served.timed_out) << "the program waited for more than its request";
        EXPECT_FALSE(direct.output.empty());
        expect_same_bytes(direct.output, served.received);
        EXPECT_EQ(direct.exit_code, served.exit_code);
        auto written = files_in(remote_out.path);
        EXPECT_EQ(files_in(direct_out.path), written);
        return written;
    }

    // The program started with its arguments on the connection, as a socket unit or a node does.
    std::map<std::string, std::string> expect_same_as_direct(const std::string& program,
                                                             const std::vector<std::string>& args)
    {
        std::vector<std::string> command{program};
        command.insert(command.end(), args.begin(), args.end());
        return expect_same(program, args, command, RemoteEnd{});
    }

    // station-request in front of the program: the remote end sends the request line.
    std::map<std::string, std::string> expect_request_same_as_direct(const std::string& program,
                                                                     const RemoteEnd& remote,
                                                                     const std::vector<std::string>& direct_args)
    {
        return expect_same(program, direct_args, {STATION_REQUEST, program}, remote);
    }

    void many_files()
    {
        for (int i = 0; i < 4000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%07d.DAT", i);
            write_file(offer.path + "/" + name, "x");
        }
    }

    ScratchDir offer;
};

TEST_F(RemoteCommand, TorvenAnswersOnTheConnectionAsOnItsStandardOutput)
{
    expect_same_as_direct(TORVEN_PROGRAM, {});
    expect_same_as_direct(TORVEN_PROGRAM, {"*.*"});
    EXPECT_EQ(1U, expect_same_as_direct(TORVEN_PROGRAM, {"readme.txt"}).size());
    EXPECT_EQ(3U, expect_same_as_direct(TORVEN_PROGRAM, {"TEST.BIN"}).size());
}

TEST_F(RemoteCommand, LismetAnswersOnTheConnectionAsOnItsStandardOutput)
{
    expect_same_as_direct(LISMET_PROGRAM, {});
    expect_same_as_direct(LISMET_PROGRAM, {"*.*"});
    expect_same_as_direct(LISMET_PROGRAM, {"*.TXT"});
}

TEST_F(RemoteCommand, LongListingArrivesWhole)
{
    // Far more than one socket buffer: nothing may stay behind in the program's own buffer.
    many_files();
    expect_same_as_direct(LISMET_PROGRAM, {"*.*"});
}

TEST_F(RemoteCommand, RequestLineEndsAtCrOrLf)
{
    struct Case {
        const char* what;
        std::vector<std::string> sends;
    };
    const std::vector<Case> cases = {
        {"CR, as packet terminals send it", {"readme.txt\r"}},
        {"CR LF in one write", {"readme.txt\r\n"}},
        {"LF alone", {"readme.txt\n"}},
        {"the line in two writes", {"read", "me.txt\r"}},
        {"typed ahead after the line", {"readme.txt\r\nbye\r\n", "more\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(1U, expect_request_same_as_direct(TORVEN_PROGRAM, {c.sends}, {"readme.txt"}).size());
    }
}

TEST_F(RemoteCommand, RequestLineBecomesOneArgument)
{
    EXPECT_EQ(3U, expect_request_same_as_direct(TORVEN_PROGRAM, {{"test.bin\r"}}, {"test.bin"}).size());
    expect_request_same_as_direct(TORVEN_PROGRAM, {{"\r"}}, {});
    expect_request_same_as_direct(TORVEN_PROGRAM, {{"readme.txt; ls /\r"}}, {"readme.txt; ls /"});
    expect_request_same_as_direct(TORVEN_PROGRAM, {{"$(id) `id` *\r"}}, {"$(id) `id` *"});
    expect_request_same_as_direct(LISMET_PROGRAM, {{"*.*\r"}}, {"*.*"});
    expect_request_same_as_direct(LISMET_PROGRAM, {{"\r\n"}}, {});
}

TEST_F(RemoteCommand, RequestEndsWithTheInput)
{
    expect_request_same_as_direct(LISMET_PROGRAM, {{"*.TXT"}, true}, {"*.TXT"});
    expect_request_same_as_direct(LISMET_PROGRAM, {{}, true}, {});
}

TEST_F(RemoteCommand, OverlongRequestIsCutAt255Bytes)
{
    const std::string request(300, 'A');
    expect_request_same_as_direct(TORVEN_PROGRAM, {{request + "\r"}}, {request.substr(0, 255)});
}

TEST_F(RemoteCommand, TypedAheadInputDoesNotCostTheTailOfASlowTransfer)
{
    // Closing a connection that holds unread input resets it, and a reset drops what is still
    // queued for sending. With a slow reader the tail of a long listing is still queued when the
    // program ends, so station-request must have taken the typed-ahead line by then.
    many_files();
    expect_request_same_as_direct(LISMET_PROGRAM, {{"*.*\r", "bye\r"}, false, true}, {"*.*"});
}

} // namespace
