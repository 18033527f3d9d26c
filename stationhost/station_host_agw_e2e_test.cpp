// station-host agw against a stand-in TNC on loopback: the sessions it serves through it, the
// flow control, the TNC going away and coming back, bad frames, and the stop signal.
#include "stationhost/station_host_e2e.h"

#include "agw/frame.h"
#include "tests/support/fake_tnc.h"

#include <csignal>
#include <fstream>
#include <thread>

namespace station_host_e2e {
namespace {

using test_support::FakeTnc;

constexpr const char* own = "N0AAA-1";
const std::string agw_greeting = "N0AAA-1 station host: //Help lists the commands.\r";
const std::string agw_goodbye = "73 de N0AAA-1, goodbye.\r";

// The resident size of process `pid` in KiB, from /proc.
[[maybe_unused]] long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class StationHostAgw : public StationHost {
protected:
    // station-host agw for `own` through the fake TNC, with standard input and output pipes
    // that it does not use.
    std::unique_ptr<RemoteStation> start_agw(std::vector<std::string> extra = {})
    {
        std::vector<std::string> words{"agw", "--call", own, "--tnc", tnc.address()};
        words.insert(words.end(), extra.begin(), extra.end());
        return std::make_unique<RemoteStation>(command(words), environment(),
                                               RemoteStation::Link{RemoteStation::Kind::pipes});
    }

    // Connects `remote` and waits for the greeting.
    void connect(const std::string& remote)
    {
        tnc.connect(remote, own);
        ASSERT_TRUE(tnc.wait_received(remote, agw_greeting)) << tnc.received(remote);
    }

    std::string log() const { return read_file(log_path()); }

    FakeTnc tnc;
};

TEST_F(StationHostAgw, ServesAStationThatConnectsThroughTheTnc)
{
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_registered(own));
    connect("N0BBB");
    tnc.type("N0BBB", own, "//Echo hello\r//QUIT\r");
    ASSERT_TRUE(tnc.wait_disconnected("N0BBB"));
    EXPECT_EQ(agw_greeting + "hello\r" + agw_goodbye, tnc.received("N0BBB"));
    EXPECT_NE(std::string::npos, log().find("N0BBB")) << log();
    EXPECT_TRUE(list_directory(out.path).empty());
    expect_tidy_stop(*host, SIGTERM);
}

} // namespace
} // namespace station_host_e2e
