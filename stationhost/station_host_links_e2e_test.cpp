// station-host on every kind of link while its output is backed up: a remote that stops
// reading on a socket, a pipe or a terminal. The stall limit, the stop signals and //CUT must
// keep working, and a cut must stop the transfer soon after the remote asked for it.
#include "stationhost/station_host_e2e.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace station_host_e2e {
namespace {

// How late a limit may fire on a busy machine.
constexpr auto late_by = std::chrono::milliseconds(1500);
const std::string cut_line = "*** Transfer cut.\r\n";

struct KindCase {
    const char* what;
    RemoteStation::Link link;
};

const std::vector<KindCase> backed_up_links = {
    {"tcp", {RemoteStation::Kind::tcp, true}},
    {"pipes", {RemoteStation::Kind::pipes, false}},
    {"pty", {RemoteStation::Kind::pty, false}},
};

struct BackedUp : StationHost {
    // A session that has begun sending 255 parts, then a remote that reads no more.
    void start_transfer(RemoteStation& station)
    {
        station.send("//RUN TORVEN DATA.BIN\r");
        ASSERT_TRUE(station.read_until(" go_7+. 002 of 255"));
    }
    void SetUp() override
    {
        StationHost::SetUp();
        write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 31));
    }
    std::vector<std::string> session_command(int idle_s)
    {
        return command({"session", "--idle", std::to_string(idle_s)});
    }
};

TEST_F(BackedUp, ARemoteThatStopsReadingIsGivenUpAfterTheStallLimit)
{
    constexpr int stall_s = 2;
    for (const auto& c : backed_up_links) {
        SCOPED_TRACE(c.what);
        RemoteStation station(session_command(stall_s), environment(), c.link);
        start_transfer(station);
        const auto stopped_reading = Clock::now();
        EXPECT_EQ(0, station.wait(20000));
        const auto took = Clock::now() - stopped_reading;
        EXPECT_GE(took, std::chrono::seconds(stall_s)) << "given up early";
        EXPECT_LT(took, std::chrono::seconds(stall_s) + late_by) << "given up late";
        EXPECT_TRUE(list_directory(out.path).empty());
    }
}

TEST_F(BackedUp, AStopSignalEndsTheSessionWhileTheOutputIsBackedUp)
{
    for (const auto& c : backed_up_links) {
        SCOPED_TRACE(c.what);
        RemoteStation station(session_command(600), environment(), c.link);
        start_transfer(station);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        expect_tidy_stop(station, SIGTERM);
    }
}

TEST_F(BackedUp, CutIsSeenWhileTheOutputIsBackedUp)
{
    for (const auto& c : backed_up_links) {
        SCOPED_TRACE(c.what);
        RemoteStation station(session_command(600), environment(), c.link);
        start_transfer(station);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        station.send("//CUT\r//Echo still here\r//QUIT\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(station.read_to_end(10000));
        EXPECT_EQ(0, station.wait());
        const auto cut = station.received.find(cut_line);
        ASSERT_NE(std::string::npos, cut);
        EXPECT_EQ(cut_line + "still here\r\n" + goodbye, station.received.substr(cut));
        EXPECT_LT(test_support::cut_parts(station.received, "\r\n").size(), 255u);
    }
}

// What the kernel holds for the remote is bounded: a cut stops the transfer soon after the
// remote asked, though the host's socket comes with the kernel's own (large) buffers. (The
// remote's own receive buffer is its own business: kept small here, so that what a loaded
// machine leaves unread in it does not count.)
TEST_F(StationHost, LittleMoreArrivesAfterACut)
{
    constexpr std::size_t after_cut_max = 64 * 1024;
    write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 32));
    for (int round = 0; round < 3; ++round) {
        RemoteStation station(command({"session"}), environment(), {RemoteStation::Kind::tcp, false, 8192});
        station.send("//RUN TORVEN DATA.BIN\r");
        while (station.received.size() < 100000 && station.read_some(10000)) {
        }
        const std::size_t asked_at = station.received.size();
        station.send("//CUT\r//QUIT\r");
        ASSERT_TRUE(station.read_until(cut_line, asked_at));
        EXPECT_LE(station.received.find(cut_line, asked_at) - asked_at, after_cut_max);
        ASSERT_TRUE(station.read_to_end());
        EXPECT_EQ(0, station.wait());
    }
}

// A //CUT typed ahead with the command cuts its transfer, whatever follows it and however the
// pieces of the input arrive.
TEST_F(StationHost, ACutTypedAheadActsTheSameHoweverTheInputArrives)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(20 * block, 33));
    const std::vector<std::vector<std::string>> arrivals = {
        {"//RUN TORVEN DATA.BIN\r//CUT\r", "//QUIT\r"},
        {"//RUN TORVEN DATA.BIN\r//CUT\r//QUIT\r"},
        {"//RUN TORVEN DATA.BIN\r//CUT\r//E x\r", "//QUIT\r"},
    };
    for (const auto& pieces : arrivals) {
        SCOPED_TRACE(pieces.front());
        RemoteStation station(command({"session"}), environment());
        for (const auto& piece : pieces) {
            station.send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_TRUE(station.read_to_end());
        EXPECT_EQ(0, station.wait());
        const std::string echoed = pieces.front().ends_with("//E x\r") ? "x\r\n" : "";
        EXPECT_EQ(greeting + cut_line + echoed + goodbye, station.received);
    }
}

} // namespace
} // namespace station_host_e2e
