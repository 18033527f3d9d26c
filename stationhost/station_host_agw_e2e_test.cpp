// station-host agw against a stand-in TNC on loopback: the sessions it serves through it, the
// flow control, the TNC going away and coming back, bad frames, and the stop signal.
#include "stationhost/station_host_e2e.h"

#include "agw/frame.h"
#include "tests/support/fake_tnc.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace station_host_e2e {
namespace {

using test_support::FakeTnc;

constexpr const char* own = "N0AAA-1";
const std::string agw_greeting = "N0AAA-1 station host: //Help lists the commands.\r";
const std::string agw_goodbye = "73 de N0AAA-1, goodbye.\r";

// A frame's bytes with the kind and the data length written over.
std::string frame_with(char kind, std::uint32_t length, std::string data = {})
{
    std::string bytes = agw::encode(
        agw::make_frame(agw::Kind::data, *agw::Call::parse("N0BBB"), *agw::Call::parse(own), std::move(data)));
    bytes[agw::offset::kind] = kind;
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[agw::offset::data_length + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Waits at most `timeout` until `holds()`.
template <typename Condition> bool eventually(Condition holds, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!holds()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The resident size of process `pid` in KiB, from /proc.
long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The processor time process `pid` has used, in clock ticks, from /proc.
long cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the name, which ends at the last ')': utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::stol(field);
        }
    }
    return ticks;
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
        ASSERT_TRUE(tnc.wait_received(remote, agw_greeting)) << tnc.received(remote) << log();
    }

    std::string log() const { return read_file(log_path()); }

    // A station that asks for a file of `parts` parts while the TNC holds what it is given, until
    // a window of frames waits there.
    std::unique_ptr<RemoteStation> fill_the_window(std::size_t parts, const std::string& typed)
    {
        write_file(offer.path + "/DATA.BIN", random_bytes(parts * block, 4));
        auto host = start_agw();
        EXPECT_TRUE(tnc.wait_registered(own));
        connect("N0BBB");
        tnc.hold(true);
        tnc.type("N0BBB", own, typed);
        EXPECT_TRUE(eventually([&] { return tnc.most_waiting() == 32; }, std::chrono::seconds(10)));
        return host;
    }

    // Lets the frames go out until the session has ended.
    void release_to_the_end()
    {
        while (!tnc.wait_disconnected("N0BBB", 20)) {
            tnc.release();
        }
    }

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

// The session through the TNC is the one a direct link gets: the same bytes, in frames no
// longer than --paclen, with the line end CR and the remote's call in the log.
TEST_F(StationHostAgw, TheSessionIsTheOneADirectLinkGets)
{
    const std::string typed = "//Echo hello\r//RUN TORVEN TEST.BIN\r//DIR\r//QUIT\r";
    const std::string direct_link = session(typed, {"--call", own, "--line-end", "cr"});
    auto host = start_agw({"--paclen", "100"});
    ASSERT_TRUE(tnc.wait_registered(own));
    connect("N0BBB");
    tnc.type("N0BBB", own, typed);
    ASSERT_TRUE(tnc.wait_disconnected("N0BBB"));
    EXPECT_EQ(direct_link, tnc.received("N0BBB"));
    EXPECT_LE(tnc.longest_frame(), 100u);
    EXPECT_NE(std::string::npos, log().find("N0BBB")) << log();
    expect_tidy_stop(*host, SIGTERM);
}

// Two stations at once, each with a session of its own; one quits, the other's link goes.
TEST_F(StationHostAgw, ServesSeveralStationsAtOnce)
{
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_registered(own));
    connect("N0BBB");
    connect("N0CCC-2");
    tnc.type("N0CCC-2", own, "//Echo for C\r");
    tnc.type("N0BBB", own, "//Echo for B\r");
    ASSERT_TRUE(tnc.wait_received("N0BBB", "for B\r"));
    ASSERT_TRUE(tnc.wait_received("N0CCC-2", "for C\r"));
    EXPECT_EQ(2u, list_directory(out.path).size()) << "a session directory each";
    tnc.type("N0BBB", own, "//QUIT\r");
    ASSERT_TRUE(tnc.wait_disconnected("N0BBB"));
    EXPECT_EQ(agw_greeting + "for B\r" + agw_goodbye, tnc.received("N0BBB"));
    tnc.disconnect("N0CCC-2", own);
    EXPECT_TRUE(eventually([&] { return list_directory(out.path).empty(); }, std::chrono::seconds(5)))
        << "the session of a link that is gone goes on";
    EXPECT_EQ(agw_greeting + "for C\r", tnc.received("N0CCC-2"));
    expect_tidy_stop(*host, SIGTERM);
}

// While the TNC sends nothing on, no more than a window of frames waits there; what the session
// sends meanwhile waits in it, and goes on as the frames go out.
TEST_F(StationHostAgw, KeepsAtMostAWindowOfFramesAtTheTnc)
{
    auto host = fill_the_window(20, "//RUN TORVEN DATA.BIN\r//QUIT\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(32, tnc.most_waiting()) << "more than a window handed to the TNC";
    const std::size_t frames = tnc.frames_to("N0BBB");
    release_to_the_end();
    EXPECT_EQ(32, tnc.most_waiting());
    EXPECT_GT(tnc.frames_to("N0BBB"), frames + 100);
    EXPECT_LE(tnc.longest_frame(), 256u);
    EXPECT_EQ(20u, cut_parts(tnc.received("N0BBB"), "\r").size());
    expect_tidy_stop(*host, SIGTERM);
}

// After //CUT what still reaches the remote is what waited at the TNC and little more.
TEST_F(StationHostAgw, CutCostsAboutOneWindow)
{
    auto host = fill_the_window(255, "//RUN TORVEN DATA.BIN\r");
    // The window is full: what is at the TNC has not reached the remote.
    const std::size_t sent_on = tnc.received("N0BBB").size() - tnc.bytes_waiting("N0BBB");
    tnc.type("N0BBB", own, "//CUT\r//Echo still here\r//QUIT\r");
    release_to_the_end();
    const std::string received = tnc.received("N0BBB");
    const auto cut = received.find("*** Transfer cut.\r");
    ASSERT_NE(std::string::npos, cut);
    EXPECT_EQ("*** Transfer cut.\rstill here\r" + agw_goodbye, received.substr(cut));
    const std::size_t after_cut = cut - sent_on;
    std::printf("after //CUT: %zu bytes reached the remote\n", after_cut);
    EXPECT_LE(after_cut, 32u * 256 + 6144) << "more than a window and the session socket's buffer";
    expect_tidy_stop(*host, SIGTERM);
}

// The TNC goes away: the open session ends as on a closed link; the TNC comes back and the
// next station is served within 15 s.
TEST_F(StationHostAgw, TheTncGoingAwayEndsTheSessionsAndItsReturnIsServed)
{
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_registered(own));
    connect("N0BBB");
    tnc.go_away();
    EXPECT_TRUE(eventually([&] { return list_directory(out.path).empty(); }, std::chrono::seconds(5)))
        << "the session goes on without the TNC";
    const long ticks = cpu_ticks(host->child);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    EXPECT_FALSE(host->ended());
    // A host that spins takes all of the 8 s (800 ticks); one that waits takes a few, or under
    // an emulator (the cross builds' qemu-user) up to about 80 while it translates the paths of
    // trying again.
    EXPECT_LT(cpu_ticks(host->child) - ticks, 200) << "it spins while the TNC is away";
    const auto back = Clock::now();
    tnc.come_back();
    ASSERT_TRUE(tnc.wait_registered(own, 15000));
    EXPECT_LT(Clock::now() - back, std::chrono::milliseconds(4500)) << "the back-off is a few seconds at most";
    connect("N0CCC");
    EXPECT_NE(std::string::npos, log().find("the TNC connection is gone")) << log();
    expect_tidy_stop(*host, SIGTERM);
}

// A TNC that closes every connection at once is tried again after 0.25 s, then ever twice as
// long up to 4 s: neither sooner nor much later.
TEST_F(StationHostAgw, TriesAgainAfterABackOffThatDoublesUpToFourSeconds)
{
    tnc.set_closing_at_once(true);
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_accepted(7, 20000));
    const auto times = tnc.accepted();
    const int expected_ms[] = {250, 500, 1000, 2000, 4000, 4000};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(times[i + 1] - times[i]).count();
        EXPECT_GE(took, expected_ms[i]) << "try " << i + 2;
        EXPECT_LT(took, expected_ms[i] + 500) << "try " << i + 2;
    }
    expect_tidy_stop(*host, SIGTERM);
}

// A TNC that accepts and says nothing (one serving too many applications) is left after 5 s
// and tried again; once it answers, stations are served.
TEST_F(StationHostAgw, ATncThatSaysNothingIsTriedAgain)
{
    tnc.set_answering(false);
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_accepted(2, 15000));
    const auto times = tnc.accepted();
    EXPECT_GE(times[1] - times[0], std::chrono::seconds(5));
    EXPECT_LT(times[1] - times[0], std::chrono::milliseconds(6000));
    EXPECT_NE(std::string::npos, log().find("did not answer the registration within 5 s")) << log();
    tnc.set_answering(true);
    ASSERT_TRUE(tnc.wait_registered(own, 15000));
    connect("N0BBB");
    expect_tidy_stop(*host, SIGTERM);
}

// Bad frames from the TNC: one log line each, the frame dropped, or the TNC connection started
// again where the stream cannot be read on; the next station is served.
TEST_F(StationHostAgw, BadFramesFromTheTncAreLoggedAndDropped)
{
    std::string no_nul = frame_with('D', 2, "ab");
    std::fill_n(no_nul.begin() + agw::offset::call_from, agw::call_field_size, 'A');
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
        std::size_t connections;
    };
    for (const Case& c :
         {Case{"an unknown kind", frame_with('?', 3, "abc"), "dropped a frame of the unknown kind '?' from the TNC", 1},
          Case{"a call field without its NUL", no_nul, "a call field without its NUL", 1},
          Case{"data for no connection", frame_with('D', 4, "abcd"), "for no connection (N0BBB to N0AAA-1)", 1},
          Case{"a length beyond any frame", frame_with('D', 100000) + std::string(1000, 'x'),
               "with 100000 bytes of data, more than 4096", 2}}) {
        SCOPED_TRACE(c.name);
        const std::size_t accepted = tnc.accepted().size();
        const std::size_t logged = log().size();
        auto host = start_agw();
        ASSERT_TRUE(tnc.wait_accepted(accepted + 1));
        ASSERT_TRUE(tnc.wait_registered(own));
        tnc.send_raw(c.bytes);
        if (c.connections > 1) {
            ASSERT_TRUE(tnc.wait_accepted(accepted + c.connections, 5000));
            ASSERT_TRUE(tnc.wait_registered(own));
        }
        connect("N0BBB");
        tnc.type("N0BBB", own, "//QUIT\r");
        ASSERT_TRUE(tnc.wait_disconnected("N0BBB"));
        EXPECT_EQ(accepted + c.connections, tnc.accepted().size());
        const std::string lines = log().substr(logged);
        const auto first = lines.find(c.logged);
        EXPECT_NE(std::string::npos, first) << lines;
        EXPECT_EQ(std::string::npos, lines.find(c.logged, first + 1)) << "logged more than once: " << lines;
        expect_tidy_stop(*host, SIGTERM);
    }
}

// Whatever comes, station-host's memory stays where it was: sessions come and go, bad frames
// are dropped.
TEST_F(StationHostAgw, MemoryDoesNotGrowWithSessionsAndBadFrames)
{
    if (STATION_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the resident size tells nothing here";
    }
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_registered(own));
    long settled = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string remote = "N0B" + std::to_string(round % 10);
        connect(remote);
        tnc.send_raw(frame_with('?', 200, std::string(200, 'x')) + frame_with('D', 10, "0123456789"));
        tnc.type(remote, own, std::string(3000, 'y') + "\r//QUIT\r");
        ASSERT_TRUE(tnc.wait_disconnected(remote));
        if (round == 10) {
            settled = resident_kib(host->child);
        }
    }
    const long last = resident_kib(host->child);
    std::printf("resident: %ld KiB after 10 sessions, %ld KiB after 60\n", settled, last);
    EXPECT_LT(last - settled, 256) << "grew from " << settled << " KiB to " << last << " KiB";
    expect_tidy_stop(*host, SIGTERM);
}

// SIGTERM ends station-host and every open session within 3 s, each removing what it made.
TEST_F(StationHostAgw, SigtermEndsItAndEverySession)
{
    auto host = start_agw();
    ASSERT_TRUE(tnc.wait_registered(own));
    connect("N0BBB");
    connect("N0CCC");
    EXPECT_EQ(2u, list_directory(out.path).size());
    expect_tidy_stop(*host, SIGTERM);
}

} // namespace
} // namespace station_host_e2e
