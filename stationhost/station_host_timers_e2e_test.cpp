// station-host's limits against the clock, as a slow radio link meets them: the idle limit
// restarts with every line, a slow but steady reader is never taken for a stalled link, and
// each limit fires neither early nor late. The limits are made short through --idle.
#include "stationhost/station_host_e2e.h"

#include <chrono>
#include <thread>

namespace station_host_e2e {
namespace {

// How late a limit may fire on a busy machine.
constexpr auto late_by = std::chrono::milliseconds(1500);
const std::string idle_line = "*** No input for 2 s: session ended.\r\n";

// Every line restarts the idle limit, also one that gets no answer (an empty line): a remote
// that types now and then, each time before the limit, is served for as long as it does; once
// it stops, the limit fires after its seconds.
TEST_F(StationHost, EveryLineRestartsTheIdleLimit)
{
    RemoteStation station(command({"session", "--idle", "2"}), environment());
    ASSERT_TRUE(station.read_until(greeting));
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1400));
        station.send("\r");
    }
    const std::size_t from = station.received.size();
    station.send("//E still here\r");
    ASSERT_TRUE(station.read_until("still here\r\n", from, 1000)) << "the session ended while lines came";
    const auto last_line = Clock::now();
    ASSERT_GT(last_line - start, std::chrono::seconds(5)) << "the lines came too fast to show anything";
    ASSERT_TRUE(station.read_until(idle_line, 0, 10000));
    const auto idle = Clock::now() - last_line;
    EXPECT_GE(idle, std::chrono::seconds(2)) << "the idle limit fired early";
    EXPECT_LT(idle, std::chrono::seconds(2) + late_by) << "the idle limit fired late";
    EXPECT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
}

// A reader that takes 1 KiB at a time, slowly, for longer than the idle limit, is never given
// up: from a pipe that holds a page, where the link takes bytes in steps of less than the page
// that must be free before the pipe tells of room (the kernel's queue shows them going), and
// from a terminal, which tells nothing of its queue (each write shows them going).
TEST_F(StationHost, ASlowButSteadyReaderIsNeverDropped)
{
    struct Case {
        const char* what;
        RemoteStation::Link link;
        std::size_t length; ///< more than the link holds and the reader takes within the limit
        const char* idle_s;
        std::chrono::milliseconds pause;
    };
    const std::vector<Case> cases = {
        {"pipe", {RemoteStation::Kind::pipes, false, 0, 4096}, 8000, "2", std::chrono::seconds(1)},
        {"terminal", {RemoteStation::Kind::pty, false}, 3 * block, "1", std::chrono::milliseconds(250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = random_bytes(c.length, 51);
        write_file(offer.path + "/DATA.BIN", bytes);
        RemoteStation station(command({"session", "--idle", c.idle_s}), environment(), c.link);
        station.send("//RUN TORVEN DATA.BIN\r//QUIT\r");
        const auto start = Clock::now();
        while (!station.received.ends_with(goodbye)) {
            ASSERT_TRUE(station.read_some(5000, 1024))
                << "the session ended after " << station.received.size() << " bytes";
            std::this_thread::sleep_for(c.pause);
        }
        EXPECT_GT(Clock::now() - start, std::chrono::seconds(5)) << "the reader was not slow enough to show anything";
        ASSERT_TRUE(station.read_to_end());
        EXPECT_EQ(0, station.wait());
        EXPECT_EQ(bytes, decode_parts(cut_parts(station.received, "\r\n")));
    }
}

} // namespace
} // namespace station_host_e2e
