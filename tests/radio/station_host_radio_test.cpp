// station-host serving remote stations over a real radio link: `station-host agw` on the host's
// modem, remote stations connecting through the other modem, the audio between them at real-time
// pace (radio_link.h). What a remote receives is joined by partjoin, as a remote station does.
#include "tests/callers/caller_support.h"
#include "tests/radio/agw_peer.h"
#include "tests/radio/radio_link.h"
#include "tests/radio/station_over_radio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>

namespace {

using namespace radio;

class StationHostOverRadio : public ::testing::Test {
protected:
    void SetUp() override { callers::skip_for(unavailable()); }

    // The link, station-host agw offering `files`, and the remote station's application on the
    // other modem with the call N0BBB registered.
    void start(const std::map<std::string, std::string>& files, LinkSettings settings = {})
    {
        // The link comes first: its constructor returns only once both modems answer on AGW, and
        // the station and the remote's application are both built on it.
        link.emplace(settings);
        station.emplace(*link);
        for (const auto& [name, bytes] : files) {
            station->offer(name, bytes);
        }
        station->start_host();
        remote.emplace(link->agw_port(Side::remote));
        remote->register_call(remote_call);
    }

    // Optional because each test picks its files and settings in start(). Members are destroyed in
    // reverse order, so the remote's application and the station go before the link they use.
    std::optional<RadioLink> link;
    std::optional<OverRadio> station;
    std::optional<AgwPeer> remote;
};

TEST_F(StationHostOverRadio, SendsAFileThatPartjoinJoinsAsFastAsARawPush)
{
    // 100 bytes short of three full parts, so the last part is not a full one, and the stop line
    // of part 03/03 marks the end of the transfer.
    start({{"TEST.BIN", test_support::random_bytes(3 * part_bytes - 100, 11)}});

    const auto served = station->serve(*remote, remote_call, "//RUN TORVEN TEST.BIN", "stop_7+. (TEST.P03/03)");
    ASSERT_TRUE(served.whole) << served.received.size() << " bytes arrived\n" << link->logs();
    EXPECT_EQ(station->joined(served.received), station->offered("TEST.BIN"));

    // The same number of bytes, pushed by the test's own application straight into the modem.
    const double raw = raw_push(*link, *remote, served.answer);
    // Both times come from the same link and the same number of bytes, so the modem's own overhead
    // weighs on both. With a raw push of 20.0 s, the limit of 1.10 lets the host take 22.0 s.
    const double ratio = served.seconds / raw;
    std::printf("station-host: %zu bytes in %.1f s; raw push: %.1f s; ratio %.3f\n", served.answer.size(),
                served.seconds, raw, ratio);
    EXPECT_LE(ratio, 1.10) << "the host leaves the link idle";
}

TEST_F(StationHostOverRadio, CutStopsATransferWithinTheWindow)
{
    // Ten parts keep the transfer running well past the 3000 bytes after which it is cut.
    start({{"BIG.BIN", test_support::random_bytes(10 * part_bytes - 100, 12)}});
    remote->connect(remote_call, host_call);
    ASSERT_TRUE(remote->wait_for(remote_call, host_call, greeting_end, answer_limit)) << link->logs();
    auto& session = remote->connection(remote_call, host_call);

    remote->send(remote_call, host_call, "//RUN TORVEN BIG.BIN\r");
    // Counted from here, so that the greeting is not taken for part of the file.
    const std::size_t start = session.received.size();
    ASSERT_TRUE(remote->pump_until([&] { return session.received.size() > start + 3000; }, answer_limit));
    remote->send(remote_call, host_call, "//CUT\r");
    // Where the search for the cut line starts; what arrived before the command cannot satisfy it.
    const std::size_t at_cut = session.received.size();
    ASSERT_TRUE(remote->wait_for(remote_call, host_call, cut_line, answer_limit, at_cut))
        << session.received.size() - at_cut << " bytes after the //CUT, and no line said it was cut";
    // The offset just past the cut line. The wait above has found the line, so find() cannot fail
    // here. If the command went at 5000 and a 20-byte line starts at 9000, this is 9020, and 4020
    // bytes count against the limit of 10240.
    const std::size_t cut_said = session.received.find(cut_line, at_cut) + cut_line.size();
    std::printf("%zu bytes arrived after the //CUT, its line included\n", cut_said - at_cut);
    EXPECT_LE(cut_said - at_cut, 10 * 1024U) << "bytes that arrived after the //CUT";
    // Nothing more while the link would carry several windows.
    remote->pump_until([] { return false; }, 5s);
    // The condition of the pump above never holds, so it reads for the full 5 s; a single byte
    // after the cut line makes the sizes differ.
    EXPECT_EQ(session.received.size(), cut_said) << "bytes arrived after the line that said the transfer was cut";

    // The cut ends the transfer, not the session: the host must still obey a command.
    remote->send(remote_call, host_call, "//Quit\r");
    EXPECT_TRUE(remote->wait_gone(remote_call, host_call, answer_limit));
}

TEST_F(StationHostOverRadio, ServesTwoStationsAtOnce)
{
    // Different seeds give the files different bytes, so data that reached the wrong station would
    // fail the comparison.
    start({{"ONE.TXT", test_support::random_bytes(part_bytes / 2, 13)},
           {"TWO.TXT", test_support::random_bytes(part_bytes / 2, 14)}});
    const agw::Call second_call = *agw::Call::parse("N0CCC");
    // Both calls share one application connection; the peer keeps their data apart by the pair of
    // calls.
    remote->register_call(second_call);

    const std::array<std::pair<const agw::Call*, const char*>, 2> stations = {
        {{&remote_call, "ONE"}, {&second_call, "TWO"}}};
    // Both connections are asked for before either is waited on, so that the sessions overlap.
    for (const auto& [call, name] : stations) {
        remote->connect(*call, host_call);
    }
    for (const auto& [call, name] : stations) {
        ASSERT_TRUE(remote->wait_for(*call, host_call, greeting_end, answer_limit)) << call->text() << link->logs();
        // The //Quit goes along with the request, so the session ends by itself after the file and
        // the disconnection marks the end of the data.
        remote->send(*call, host_call, std::string("//RUN TORVEN ") + name + ".TXT\r//Quit\r");
    }
    for (const auto& [call, name] : stations) {
        // While this waits for the first station, the pump also sorts in the second one's frames,
        // so nothing is lost by waiting in turn.
        ASSERT_TRUE(remote->wait_gone(*call, host_call, 120s)) << call->text() << link->logs();
        const auto& session = remote->connection(*call, host_call);
        EXPECT_EQ(station->joined(session.received), station->offered(std::string(name) + ".TXT")) << call->text();
    }
}

TEST_F(StationHostOverRadio, FileArrivesWholeOverAFadingLink)
{
    // Seed 5 gives the two directions the generator seeds 10 and 11, and each loses about one 10
    // ms piece in fifty.
    start({{"FADE.BIN", test_support::random_bytes(part_bytes / 2, 15)}}, {.fade = 0.02, .seed = 5});

    // A file of one part ends with a .7PL name in its stop line, without part numbers.
    const auto served = station->serve(*remote, remote_call, "//RUN TORVEN FADE.BIN", "stop_7+. (FADE.7PL)", 180s);
    ASSERT_TRUE(served.whole) << served.received.size() << " bytes arrived\n" << link->logs();
    EXPECT_EQ(station->joined(served.received), station->offered("FADE.BIN"));
}

TEST_F(StationHostOverRadio, ServesTheNextStationSoonAfterTheTncRestarts)
{
    start({{"SMALL.TXT", test_support::random_bytes(1000, 16)}});
    remote->connect(remote_call, host_call);
    ASSERT_TRUE(remote->wait_for(remote_call, host_call, greeting_end, answer_limit)) << link->logs();

    // Only the host's modem is ended; station-host keeps running and has to find the new modem by
    // itself. This returns once that modem answers on AGW, so its start-up is not in the time
    // measured below.
    link->restart(Side::host);
    const auto restarted = Clock::now();
    // The modem that restarted has forgotten the first station's connection: the next one comes.
    const agw::Call next_call = *agw::Call::parse("N0DDD");
    // The remote's modem was not restarted, so the same application connection takes the new call.
    remote->register_call(next_call);
    const auto served = station->serve(*remote, next_call, "//RUN TORVEN SMALL.TXT", "stop_7+. (SMALL.7PL)");
    ASSERT_TRUE(served.whole) << served.received.size() << " bytes arrived\n" << link->logs() << station->log();
    std::printf("the next station greeted %.1f s after the restart\n",
                std::chrono::duration<double>(served.up - restarted).count());
    // Counted to the greeting, not to the end of the file, so the transfer's own length does not
    // matter.
    EXPECT_LE(served.up - restarted, 15s) << "from the restart to the next station's greeting";
    EXPECT_EQ(station->joined(served.received), station->offered("SMALL.TXT"));
}

} // namespace
