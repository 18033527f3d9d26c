// partfetch over a TNC's AGW interface, against a TNC in memory that carries the connected-mode
// session to the test station: the frames partfetch sends, and what the TNC's answers do.
#include "partfetch/partfetch.h"
#include "partfetch/test_station.h"

#include "agw/frame_reader.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

namespace partfetch {
namespace {

using namespace test;

// The command line below gives these calls in lower case, so the exchange only works if parsing
// folds the case.
const agw::Call own = *agw::Call::parse("DL1ABC");
const agw::Call remote = *agw::Call::parse("N0CALL-7");

// Shared by the connections of a test: each run opens a new one, while the switches and the
// recorded kinds stay here.
struct Tnc {
    Station& station;
    bool refuse_call = false;
    bool station_answers = true;
    std::vector<char> kinds{}; ///< of every frame partfetch sent
};

// Works without a thread: write_all decodes the frames and queues the answers in waiting, and
// wait_readable asks the station for more only when that queue is empty.
struct TncConnection final : platform::TcpConnection {
    explicit TncConnection(Tnc& tnc) : tnc(tnc) {}

    void answer(agw::Kind kind, const agw::Call& from, const agw::Call& to, std::string data = {})
    {
        waiting += agw::encode(agw::make_frame(kind, from, to, std::move(data)));
    }
    platform::Result<bool> wait_readable(int timeout_ms) override
    {
        if (waiting.empty() && session) {
            std::string bytes;
            const auto arrival = session->receive(bytes, timeout_ms);
            if (!bytes.empty()) {
                answer(agw::Kind::data, remote, own, bytes);
            } else if (arrival && *arrival == platform::Arrival::ended) {
                answer(agw::Kind::disconnect, remote, own, "*** DISCONNECTED");
                session.reset();
            }
        } else if (waiting.empty()) {
            // With nobody to answer, the whole timeout passes at once on the test clock.
            tnc.station.clock->time += Milliseconds{timeout_ms};
        }
        return !waiting.empty();
    }
    platform::Result<std::size_t> read_some(std::span<char> into) override
    {
        const std::size_t count = std::min(into.size(), waiting.size());
        std::copy_n(waiting.begin(), count, into.begin());
        waiting.erase(0, count);
        return count;
    }
    platform::Status write_all(std::string_view bytes, int) override
    {
        while (auto got = reader.read(bytes)) {
            EXPECT_TRUE(*got);
            const agw::Frame& frame = **got;
            tnc.kinds.push_back(static_cast<char>(frame.header.kind));
            switch (frame.header.kind) {
            case agw::Kind::register_call:
                // The single data byte is what the link reads as its answer: 1 accepts, anything
                // else refuses.
                answer(agw::Kind::register_call, own, own, std::string(1, tnc.refuse_call ? '\0' : '\1'));
                break;
            case agw::Kind::connect:
                EXPECT_EQ("N0CALL-7", frame.header.call_to);
                if (tnc.station_answers) {
                    // Queued before the session exists, so the link sees the confirmation ahead of
                    // the station's first bytes.
                    answer(agw::Kind::connect, remote, own, "*** CONNECTED With Station N0CALL-7\r");
                    session = std::make_unique<StationLink>(tnc.station);
                } else {
                    answer(agw::Kind::disconnect, remote, own, "*** DISCONNECTED RETRYOUT With N0CALL-7\r");
                }
                break;
            case agw::Kind::data:
                EXPECT_TRUE(session);
                EXPECT_LE(frame.data.size(), 256u);
                if (session) {
                    EXPECT_TRUE(session->send(frame.data));
                }
                break;
            case agw::Kind::disconnect:
                // The link's destructor waits for this frame; without it, it would go on asking
                // until 3 seconds of real time had passed.
                answer(agw::Kind::disconnect, remote, own, "*** DISCONNECTED From Station N0CALL-7\r");
                session.reset();
                break;
            default:
                break;
            }
        }
        return {};
    }

    Tnc& tnc;
    agw::FrameReader reader;
    std::string waiting;
    std::unique_ptr<StationLink> session;
};

struct FakeTcp final : TcpLinks {
    explicit FakeTcp(Tnc& tnc) : tnc(tnc) {}
    platform::Result<std::unique_ptr<platform::TcpConnection>> connect(const platform::HostPort& address, int) override
    {
        addresses.push_back(address.text());
        return std::unique_ptr<platform::TcpConnection>(std::make_unique<TncConnection>(tnc));
    }
    Tnc& tnc;
    std::vector<std::string> addresses;
};

class OverAgw : public ::testing::Test, protected Rig {
protected:
    OverAgw() { station.clock = &clock; }
    int run(const std::vector<std::string>& args)
    {
        // The station must be the first operand, so the files in `args` have to follow these
        // words.
        return Rig::run(
            tcp, {"--agw", "localhost:8000", "--call", "dl1abc", "n0call-7", "-d", "/rx", "--quiet", "--timeout", "5"},
            args);
    }

    // The order counts: each member is built from the one before it.
    const std::string bytes = test_support::random_bytes(20000, 5);
    Station station = station_of(served_parts("TEST.BIN", bytes));
    Tnc tnc{station};
    FakeTcp tcp{tnc};
};

TEST_F(OverAgw, TheSessionIsRegisteredConnectedCarriedAndDisconnected)
{
    // The damage costs one round of asking again, which accounts for the read command and //CUT
    // between the request and //Quit.
    station.damage_once = {{1, 20}};
    EXPECT_EQ(0, run({"test.bin"}));
    EXPECT_EQ("", errors.text);
    EXPECT_EQ(bytes, outputs.files["/rx/test.bin"].bytes);
    EXPECT_EQ(std::vector<std::string>{"localhost:8000"}, tcp.addresses);
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Read TEST.P02", "//CUT", "//Quit"}),
              station.lines_received);
    // Register, connect, the four lines as data; the station disconnects after its goodbye.
    EXPECT_EQ((std::vector<char>{'X', 'C', 'D', 'D', 'D', 'D'}), tnc.kinds);

    // A station that stays after the //Quit is disconnected.
    station.lines_received.clear();
    // The second run asks for nothing again, so two data frames go out, and the final 'd' comes
    // from the link's destructor.
    station.ignore_quit = true;
    tnc.kinds.clear();
    // --force is needed because the first run left test.bin in place.
    EXPECT_EQ(0, run({"--force", "test.bin"}));
    EXPECT_EQ((std::vector<char>{'X', 'C', 'D', 'D', 'd'}), tnc.kinds);
}

TEST_F(OverAgw, ACallRefusedOrAStationThatDoesNotAnswerIsALinkThatCannotBeMade)
{
    // Registration and connect request go out together, so this TNC also confirms the connection;
    // the refusal has to win all the same.
    tnc.refuse_call = true;
    EXPECT_EQ(2, run({"test.bin"}));
    EXPECT_EQ("partfetch: cannot connect to N0CALL-7 via localhost:8000: the TNC refused the call DL1ABC\n",
              errors.text);

    tnc.refuse_call = false;
    // The TNC answers with a disconnect frame, hence "did not take the connection" and not the
    // wording for a wait that ran out.
    tnc.station_answers = false;
    errors.text.clear();
    EXPECT_EQ(2, run({"test.bin"}));
    EXPECT_EQ("partfetch: cannot connect to N0CALL-7 via localhost:8000: N0CALL-7 did not take the connection\n",
              errors.text);
}

} // namespace
} // namespace partfetch
