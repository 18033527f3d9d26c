// station-host under Debian's real ax25d, with the lines of examples/remote/ax25d.conf as they
// ship: only the paths are the test's. This host has no AX.25, so the preload stand-in turns
// the daemon's AX.25 sockets into loopback TCP and gives it one port, "radio" of the call
// NOCALL; the daemon itself parses the file, listens on each SSID, accepts, and starts the line
// with the connection as standard input and output, its own standard error, SIGCHLD ignored,
// umask 0 and an empty environment, as the user station.
#include "tests/callers/caller_support.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace callers;

constexpr const char* ax25d = "/usr/sbin/ax25d";
constexpr const char* remote_call = "DL1XYZ-3";

class Ax25d : public StationUserTest {
protected:
    Ax25d() : StationUserTest(ax25d, "ax25-tools") {}

    void start() override
    {
        test_support::write_file(config, replaced(shipped("examples/remote/ax25d.conf"), station.paths()));
        daemon.emplace(Caller::Start{{ax25d, "-c", config},
                                     {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
                                      {"LD_PRELOAD", AX25_STAND_IN},
                                      {"AX25_STAND_IN_PORT", "radio NOCALL"},
                                      {"AX25_STAND_IN_LISTENERS", listeners}},
                                     scratch.path + "/ax25d.log",
                                     -1,
                                     -1,
                                     user->mounts});
        const auto deadline = std::chrono::steady_clock::now() + wait_limit;
        while (ports().size() < 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(3u, ports().size()) << "ax25d listens on " << test_support::read_file(listeners) << "; its log:\n"
                                      << test_support::read_file(daemon->log);
    }

    // The loopback port of each call the daemon listens on.
    std::map<std::string, int> ports() const
    {
        std::map<std::string, int> found;
        std::istringstream lines(test_support::read_file(listeners));
        std::string call;
        int port = 0;
        while (lines >> call >> port) {
            found[call] = port;
        }
        return found;
    }

    // Connects to `call` as the remote station, sends `input` at once and reads to the end.
    std::string connect_and_send(const std::string& call, const std::string& input)
    {
        Remote remote(ports().at(call));
        const auto start = std::chrono::steady_clock::now();
        remote.send(std::string(remote_call) + "\n" + input);
        EXPECT_TRUE(remote.read_to_end()) << call << ": the connection did not end; received:\n" << remote.received;
        EXPECT_LT(seconds_since(start), std::chrono::duration<double>(request_limit).count()) << call;
        expect_no_false_line(remote.received);
        return remote.received;
    }

    std::string config = scratch.path + "/ax25d.conf";
    std::string listeners = scratch.path + "/listeners";
    std::optional<Caller> daemon;
};

TEST_F(Ax25d, EverySsidServesItsRequestAtOnce)
{
    const std::string parts_of_test = station.offered("TEST.BIN");
    const std::string listing = with_line_end(station.listing("*.*"), "\r");

    const std::string session = connect_and_send("NOCALL-7", "//RUN TORVEN TEST.BIN\r//DIR\r//QUIT\r");
    expect_file(session, "\r", parts_of_test);
    EXPECT_NE(std::string::npos, session.find(listing)) << session;
    EXPECT_TRUE(session.starts_with("NOCALL-7 station host:")) << session;

    expect_file(connect_and_send("NOCALL-8", "TEST.BIN\r"), "\r", parts_of_test);
    EXPECT_EQ(listing, connect_and_send("NOCALL-9", "*.*\r"));

    EXPECT_TRUE(test_support::list_directory(station.out).empty()) << "a session directory is left behind";
}

// partfetch over TCP in place of the AX.25 connection: the forwarder hands the remote's call
// to the stand-in first, as the connect frame would.
TEST_F(Ax25d, PartfetchFetchesFromTheSessionAndTheRequestSsid)
{
    const std::string rx = scratch.path + "/rx";
    ASSERT_TRUE(test_support::make_directory(rx));
    const auto fetch = [&](const std::string& call, std::vector<std::string> args) {
        Forwarder forwarder(loopback_connection(ports().at(call)), std::string(remote_call) + "\n");
        args.insert(args.end(), {"-d", rx, "--quiet", "--timeout", "2", "--settle", "0.2", "--tcp",
                                 "127.0.0.1:" + std::to_string(forwarder.port), "TEST.BIN"});
        const auto start = std::chrono::steady_clock::now();
        const auto result = test_support::run_program(PARTFETCH_PROGRAM, args, {}, scratch.path);
        EXPECT_LT(seconds_since(start), std::chrono::duration<double>(request_limit).count()) << call;
        return result;
    };
    const auto session = fetch("NOCALL-7", {});
    EXPECT_EQ(0, session.exit_code) << session.error;
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", session.output);
    EXPECT_EQ(station.offered("TEST.BIN"), test_support::read_file(rx + "/test.bin"));

    const auto request = fetch("NOCALL-8", {"--request", "--force"});
    EXPECT_EQ(0, request.exit_code) << request.error;
    EXPECT_EQ(station.offered("TEST.BIN"), test_support::read_file(rx + "/test.bin"));
    EXPECT_EQ(std::vector<std::string>{"test.bin"}, test_support::list_directory(rx));
}

} // namespace
