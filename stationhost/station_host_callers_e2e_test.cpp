// station-host started the way its callers really start it: node software and AX.25 daemons
// hand it SIGCHLD ignored, stop signals ignored or blocked, standard descriptors closed. A
// session must be served the same, and must end tidily and soon on SIGTERM.
#include "stationhost/station_host_e2e.h"

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

namespace station_host_e2e {
namespace {

RemoteStation::Caller handing_over(std::vector<int> ignored, std::vector<int> blocked)
{
    RemoteStation::Caller caller;
    caller.ignored = std::move(ignored);
    caller.blocked = std::move(blocked);
    return caller;
}

struct CallerCase {
    const char* what;
    RemoteStation::Caller caller;
};

const std::vector<CallerCase> caller_cases = {
    {"SIGCHLD ignored, as node software starts its commands", handing_over({SIGCHLD}, {})},
    {"SIGTERM and SIGHUP ignored", handing_over({SIGTERM, SIGHUP}, {})},
    {"SIGTERM, SIGHUP, SIGINT and SIGCHLD blocked", handing_over({}, {SIGTERM, SIGHUP, SIGINT, SIGCHLD})},
    {"SIGCHLD ignored and the stop signals blocked", handing_over({SIGCHLD}, {SIGTERM, SIGHUP, SIGINT})},
};

TEST_F(StationHost, WhateverSignalsTheCallerHandsOverTheProgramsRunAndAreWaitedFor)
{
    const std::string bytes = random_bytes(3 * block, 21);
    write_file(offer.path + "/DATA.BIN", bytes);
    for (const auto& c : caller_cases) {
        SCOPED_TRACE(c.what);
        RemoteStation station(command({"session"}), environment(), {}, c.caller);
        const auto start = Clock::now();
        station.send("//RUN TORVEN DATA.BIN\r//DIR\r//QUIT\r");
        ASSERT_TRUE(station.read_to_end(10000));
        EXPECT_EQ(0, station.wait());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "a program was not seen to end";
        EXPECT_EQ(bytes, decode_parts(cut_parts(station.received, "\r\n")));
        EXPECT_EQ(std::string::npos, station.received.find("ran longer"));
        EXPECT_TRUE(station.received.ends_with(direct(LISMET_PROGRAM, {"*.*"}) + goodbye));
    }
}

TEST_F(StationHost, WhateverSignalsTheCallerHandsOverAStopSignalEndsTheSessionTidily)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 22));
    for (const auto& c : caller_cases) {
        for (const int stop : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.what) + (stop == SIGTERM ? ", SIGTERM" : ", SIGHUP"));
            RemoteStation station(command({"session"}), environment(), {RemoteStation::Kind::tcp, true}, c.caller);
            station.send("//RUN TORVEN DATA.BIN\r");
            ASSERT_TRUE(station.read_until(" go_7+. 002 of 255"));
            expect_tidy_stop(station, stop);
        }
    }
}

// Input that is always there, as from a character device that never runs dry: the link is
// ready at every wait, and a stop signal must still be seen.
TEST_F(StationHost, InputThatIsAlwaysThereDoesNotHoldOffAStopSignal)
{
    RemoteStation::Caller endless;
    endless.input_device = "/dev/zero";
    RemoteStation station(command({"session"}), environment(), {RemoteStation::Kind::pipes, false}, endless);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expect_tidy_stop(station, SIGTERM);
}

TEST_F(StationHost, InputThatNeverMakesALineDoesNotHoldOffTheIdleLimit)
{
    RemoteStation::Caller endless;
    endless.input_device = "/dev/zero";
    RemoteStation station(command({"session", "--idle", "1"}), environment(), {RemoteStation::Kind::pipes, false},
                          endless);
    const auto start = Clock::now();
    EXPECT_TRUE(station.read_to_end(10000));
    EXPECT_EQ(0, station.wait(10000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(greeting + "*** No input for 1 s: session ended.\r\n", station.received);
}

// A closed descriptor gets /dev/null before anything is opened: the log file never takes the
// connection's number, and without standard input or output there is no session to serve.
TEST_F(StationHost, ClosedStandardDescriptorsAreNeverTakenByTheLog)
{
    struct Case {
        std::vector<int> closed;
        int exit_code;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {{1}, 1, "not started: standard output is closed: there is no connection to serve"},
        {{0, 1, 2}, 1, "not started: standard input is closed: there is no connection to serve"},
        {{2}, 0, "remote=- command=\"//Echo hi\" exit=- parts=0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        write_file(log_path(), "");
        RemoteStation::Caller caller;
        caller.closed = c.closed;
        RemoteStation station(command({"session"}), environment(), {}, caller);
        station.send("//Echo hi\r//QUIT\r");
        station.read_to_end(5000);
        EXPECT_EQ(c.exit_code, station.wait(5000));
        const std::string log = read_file(log_path());
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        EXPECT_EQ(std::string::npos, log.find("station host:")) << "the greeting went into the log";
        if (c.exit_code == 0) {
            EXPECT_EQ(greeting + "hi\r\n" + goodbye, station.received);
        }
        EXPECT_TRUE(list_directory(out.path).empty());
    }
}

// Descriptors above 2 that the caller left open (a careless daemon, a shell's redirection) are
// the host's business alone: no program gets them.
TEST_F(StationHost, DescriptorsTheCallerHandsOverNeverReachThePrograms)
{
    RemoteStation::Caller caller;
    caller.handed = {7, 42};
    RemoteStation station(
        command_with_torven({"run", "torven"}, "for fd in /proc/self/fd/*; do echo \"fd ${fd##*/}\"; done\n"),
        environment(), {}, caller);
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    EXPECT_NE(std::string::npos, station.received.find("fd 2\r\n")) << station.received;
    for (const std::string handed : {"fd 7\r\n", "fd 42\r\n"}) {
        EXPECT_EQ(std::string::npos, station.received.find(handed)) << station.received;
    }
}

// With standard error closed, what the host says there (a refused start) goes to /dev/null: the
// log, opened later, never takes descriptor 2 and holds its records alone.
TEST_F(StationHost, WithStandardErrorClosedTheLogHoldsItsRecordsAlone)
{
    RemoteStation::Caller caller;
    caller.closed = {2};
    Environment unset = environment();
    unset.erase("SERVOUTDIR");
    RemoteStation station(command({"session"}), unset, {}, caller);
    station.read_to_end(5000);
    EXPECT_EQ(1, station.wait(5000));
    std::istringstream log(read_file(log_path()));
    int records = 0;
    for (std::string line; std::getline(log, line); ++records) {
        EXPECT_TRUE(line.starts_with("20") && line.find(" station-host[") != std::string::npos) << line;
    }
    EXPECT_EQ(1, records);
}

} // namespace
} // namespace station_host_e2e
