// partfetch run as a user would, against the real station-host: started by partfetch itself as
// its link (--command), over TCP through a relay of the test's own that starts a station-host
// session for each connection, damages chosen lines of what it sends and drops the first
// connection after so many bytes, and through a TNC's AGW interface (the test's stand-in TNC),
// behind which the test plays the radio link to a station-host session.
#include "platform/connection.h"
#include "platform/posix/descriptor.h"
#include "tests/support/fake_tnc.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::read_file;
using test_support::read_file_if_open;
using test_support::ScratchDir;

// The thread starts in the constructor, but damage_lines and drop_after are read only once a
// connection has come. A test therefore sets both after making the Relay and before it calls
// fetch(). Connections after the first are passed on unchanged, so what partfetch asks for again
// there arrives whole.
struct Relay {
    std::set<std::size_t> damage_lines; ///< of the first connection, counted from 1
    std::size_t drop_after = 0;         ///< the first connection ends after this many bytes; 0: never
    std::vector<std::string> typed;     ///< the lines partfetch sent, over every connection
    std::uint16_t port = 0;

    explicit Relay(std::map<std::string, std::string> environment) : environment(std::move(environment))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(0, ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::listen(listener.get(), 4));
        // The port was left at 0 for bind(), so the system picked a free one; this call tells
        // which, for the test to put in its --tcp argument.
        EXPECT_EQ(0, ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length));
        port = ntohs(address.sin_port);
        // relay() gives start() no environment, so the sessions take theirs from this process. It
        // is set before the thread that starts them exists.
        for (const auto& [name, value] : this->environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        worker = std::thread([this] { serve(); });
    }
    ~Relay()
    {
        // serve() and relay() both look at stop between short waits, so join() returns soon even
        // with a connection open. A std::thread destroyed while still joinable would end the whole
        // test program.
        stop = true;
        worker.join();
    }

    // Serves one connection at a time, as relay() runs on this same thread: when partfetch
    // connects again, it waits in the listen queue until the connection before it has been given
    // up.
    void serve()
    {
        // The connections are counted, not the looks for one: a slow first connection (under an
        // emulator) is still the first.
        for (int connections = 0; !stop;) {
            pollfd ready{listener.get(), POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            // Closed at the end of each pass. That is how partfetch sees the link drop when
            // relay() returns in the middle of a transfer.
            platform::posix::UniqueFd socket(::accept(listener.get(), nullptr, nullptr));
            relay(socket.get(), ++connections == 1);
        }
    }

    // Runs one station-host session for one connection, until either side ends. What the station
    // sends goes on in whole lines, so that lines can be counted and damaged; what partfetch sends
    // goes on byte for byte, with a copy split into typed.
    void relay(int socket, bool first)
    {
        platform::HostProgramLinks programs;
        const std::vector<std::string> words{STATION_HOST_PROGRAM, "session"};
        auto station = programs.start(words);
        ASSERT_TRUE(station) << station.error().reason;
        std::string from_station;
        std::string from_fetch;
        std::size_t line = 0;
        std::size_t given = 0;
        for (;;) {
            const auto arrival = (*station)->receive(from_station, 5);
            if (!arrival || *arrival == platform::Arrival::ended || stop) {
                return;
            }
            std::size_t end;
            while ((end = from_station.find("\r\n")) != std::string::npos) {
                std::string text = from_station.substr(0, end + 2);
                from_station.erase(0, end + 2);
                // Lines of 20 bytes or fewer are counted but left alone, which also keeps index 12
                // in range. The swap always gives a different character and keeps the length, so
                // drop_after counts the same bytes with or without damage.
                if (first && damage_lines.contains(++line) && text.size() > 20) {
                    text[12] = text[12] == 'A' ? 'B' : 'A';
                }
                // Ends the connection at exactly drop_after bytes, even inside a line: with 17771
                // bytes given and a line of 71 to come, a limit of 17798 lets 27 of them through.
                if (first && drop_after > 0 && given + text.size() > drop_after) {
                    ::send(socket, text.data(), drop_after - given, MSG_NOSIGNAL);
                    return;
                }
                given += text.size();
                if (::send(socket, text.data(), text.size(), MSG_NOSIGNAL) < 0) {
                    return;
                }
            }
            // Does not wait: the receive at the top of the loop is its one pause, so neither
            // direction holds up the other for long.
            pollfd ready{socket, POLLIN, 0};
            if (::poll(&ready, 1, 0) > 0) {
                char bytes[4096];
                const ssize_t got = ::recv(socket, bytes, sizeof bytes, 0);
                if (got <= 0) {
                    return;
                }
                from_fetch.append(bytes, static_cast<std::size_t>(got));
                // A line may come in several pieces; what follows the last CR stays in from_fetch
                // until the rest arrives.
                for (std::size_t at; (at = from_fetch.find('\r')) != std::string::npos;) {
                    typed.push_back(from_fetch.substr(0, at));
                    from_fetch.erase(0, at + 1);
                }
                if (!(*station)->send(std::string_view(bytes, static_cast<std::size_t>(got)))) {
                    return;
                }
            }
        }
    }

    std::map<std::string, std::string> environment;
    platform::posix::UniqueFd listener{::socket(AF_INET, SOCK_STREAM, 0)};
    std::atomic<bool> stop = false;
    std::thread worker;
};

// Gives each test a scratch directory where the station offers test.bin from offer/ and partfetch
// writes into rx/. home is declared first because environment is built from its path.
class FetchFromStation : public ::testing::Test {
protected:
    FetchFromStation()
    {
        test_support::make_directory(home.path + "/offer");
        test_support::make_directory(home.path + "/out");
        test_support::make_directory(home.path + "/rx");
        test_support::write_file(home.path + "/offer/test.bin", offered);
    }
    test_support::ProgramResult fetch(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-d", home.path + "/rx", "--timeout", "2"});
        return test_support::run_program(PARTFETCH_PROGRAM, args, environment, home.path);
    }

    ScratchDir home;
    const std::string offered = test_support::random_bytes(20000, 11);
    std::map<std::string, std::string> environment{
        {"SERVINDIR", home.path + "/offer"}, {"SERVOUTDIR", home.path + "/out"}, {"PATH", "/usr/bin:/bin"}};
};

TEST_F(FetchFromStation, AStationHostSessionAsTheProgramLink)
{
    const auto result = fetch({"--command", std::string(STATION_HOST_PROGRAM) + " session", "TEST.BIN"});
    EXPECT_EQ(0, result.exit_code) << result.error;
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", result.output);
    // Only the first 23 characters are compared, as the rate further on in the line depends on how
    // fast the run was.
    EXPECT_EQ("TEST.BIN: part 1 of 3, ", result.error.substr(0, 23));
    EXPECT_EQ(offered, read_file(home.path + "/rx/test.bin"));
    EXPECT_EQ(std::vector<std::string>{"test.bin"}, test_support::list_directory(home.path + "/rx"));
}

TEST_F(FetchFromStation, OverTcpDamagedLinesAndADropAreMendedByAskingAndConnectingAgain)
{
    Relay relay(environment);
    relay.damage_lines = {40, 300};           // in parts 1 and 3
    // 8556 * 71 / 62 is 9798, or 138 lines of 71 bytes for 62 bytes of the file each. With 8000
    // more the link ends at byte 17798, before a second stretch of 9798 is through.
    relay.drop_after = 8556 * 71 / 62 + 8000; // in part 2
    const auto result = fetch({"--quiet", "--tcp", "127.0.0.1:" + std::to_string(relay.port), "test.bin"});
    EXPECT_EQ(0, result.exit_code) << result.error;
    EXPECT_EQ("", result.error);
    EXPECT_EQ(offered, read_file(home.path + "/rx/test.bin"));
    EXPECT_FALSE(read_file_if_open(home.path + "/rx/test.bin.cap"));
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Read TEST.P01", "//Read TEST.P02",
                                        "//Read TEST.P03", "//Quit"}),
              relay.typed);
}

TEST_F(FetchFromStation, AnInterruptedRunIsResumedFromItsCapture)
{
    {
        // The inner block ends this relay and joins its thread before the second one starts, whose
        // typed lines then belong to the second run alone.
        Relay relay(environment);
        relay.drop_after = 8556 * 71 / 62 + 8000;
        // With no tries left for asking again, the run stops at what the first connection gave. It
        // reports the //Read lines still needed and leaves the capture for the next run.
        const auto first =
            fetch({"--quiet", "--tries", "0", "--tcp", "127.0.0.1:" + std::to_string(relay.port), "test.bin"});
        EXPECT_EQ(1, first.exit_code) << first.error;
        EXPECT_EQ("TEST.BIN: incomplete, 20000 bytes in 3 parts: part 2 came without its stop line, part 3 missing; "
                  "nothing written\r\n//Read TEST.P02\r\n//Read TEST.P03\r\n",
                  first.output);
        EXPECT_TRUE(read_file_if_open(home.path + "/rx/test.bin.cap"));
    }
    Relay relay(environment);
    const auto again = fetch({"--quiet", "--tcp", "127.0.0.1:" + std::to_string(relay.port), "test.bin"});
    EXPECT_EQ(0, again.exit_code) << again.error;
    EXPECT_EQ(offered, read_file(home.path + "/rx/test.bin"));
    EXPECT_EQ((std::vector<std::string>{"//Read TEST.P02", "//Read TEST.P03", "//Quit"}), relay.typed);
}

// The far end of the radio link: once partfetch has asked the TNC to connect `station` (the TNC
// puts the link up at once), a station-host session serves what arrives for it.
void serve_over_the_air(test_support::FakeTnc& tnc, const std::string& station, const std::string& own)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (!tnc.wait_connect_asked(station, 10000)) {
        ADD_FAILURE() << "partfetch did not ask the TNC to connect " << station;
        return;
    }
    platform::HostProgramLinks programs;
    const std::vector<std::string> words{STATION_HOST_PROGRAM, "session", "--line-end", "cr"};
    auto session = programs.start(words);
    ASSERT_TRUE(session) << session.error().reason;
    // How much of the text from partfetch the session already has: received() returns everything
    // since the start, so only what lies beyond this count is sent on.
    std::size_t typed = 0;
    for (;;) {
        std::string out;
        const auto arrival = (*session)->receive(out, 5);
        // Passed on before the end is looked at, so that output arriving together with the end of
        // the session still reaches partfetch ahead of the disconnect.
        if (!out.empty()) {
            tnc.type(station, own, out);
        }
        if (!arrival || *arrival == platform::Arrival::ended) {
            tnc.disconnect(station, own);
            return;
        }
        const std::string received = tnc.received(station);
        if (received.size() > typed) {
            EXPECT_TRUE((*session)->send(std::string_view(received).substr(typed)));
            typed = received.size();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the session over the air did not end";
            return;
        }
    }
}

TEST_F(FetchFromStation, OverATncsAgwInterfaceToAStationHostSession)
{
    // The session is started from this process, not by partfetch, so the directories must be in
    // its own environment, and set before the second thread runs.
    for (const auto& [name, value] : environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    test_support::FakeTnc tnc;
    // The far end needs a thread of its own, since fetch() blocks until partfetch has exited. The
    // callsigns are in upper case here although the arguments below are in lower case: partfetch
    // converts them.
    std::thread air([&] { serve_over_the_air(tnc, "N0CALL-7", "DL1ABC"); });
    const auto result = fetch({"--quiet", "--agw", tnc.address(), "--call", "dl1abc", "n0call-7", "test.bin"});
    air.join();
    EXPECT_EQ(0, result.exit_code) << result.error;
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", result.output);
    EXPECT_EQ(offered, read_file(home.path + "/rx/test.bin"));
    EXPECT_TRUE(tnc.received("N0CALL-7").starts_with("//RUN TORVEN TEST.BIN\r")) << tnc.received("N0CALL-7");
    // 256 bytes is the usual limit for the data of one AX.25 frame, so longer text has to be
    // split.
    EXPECT_LE(tnc.longest_frame(), 256u);
}

TEST_F(FetchFromStation, NoStationThereIsALinkThatCannotBeMade)
{
    // Nothing is expected to listen on port 1, so the connection is refused at once. The exit code
    // is 2, as against 1 for a file that stays incomplete.
    const auto result = fetch({"--tcp", "127.0.0.1:1", "test.bin"});
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("partfetch: cannot connect to 127.0.0.1:1: Connection refused\n", result.error);
}

} // namespace
