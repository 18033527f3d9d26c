/*
 * Drives an AgwRelay with frames as a TNC would send them and checks what it asks of its host in
 * return. RecordedActions notes each request, and the AgwRelaying fixture joins it to a relay that
 * serves one call with data frames of at most 256 bytes. A test feeds in a frame, session bytes or
 * a time, then reads the kinds of the frames sent since it last looked, so frames left unread turn
 * up in the next expectation. No socket, process or real waiting takes part: time moves only when
 * a test passes a later point.
 */
#include "stationhost/agw_relay.h"

#include <gtest/gtest.h>

namespace stationhost {
namespace {

using namespace std::chrono_literals;

const agw::Call own = *agw::Call::parse("N0AAA-1");
const agw::Call remote = *agw::Call::parse("N0BBB");

// The host as the relay sees it: what it was asked to do, recorded.
struct RecordedActions final : AgwActions {
    void send_frame(const agw::Frame& frame) override { frames.push_back(frame); }
    bool start_session(int id, const agw::Call&, const agw::Call&) override
    {
        // The id is recorded even when can_start makes the start fail, so `started` counts
        // attempts rather than running sessions.
        started.push_back(id);
        return can_start;
    }
    bool to_session(int id, std::string_view bytes) override
    {
        given[id] += bytes;
        return true;
    }
    void end_session(int id) override { ended.push_back(id); }
    void log(const std::string& line) override { logged.push_back(line); }

    // The kinds of the frames sent since the last call, as letters.
    std::string kinds_sent()
    {
        std::string kinds;
        // `seen` stays behind the last frame reported, so no frame is reported twice, while
        // `frames` keeps them all for tests that look at a frame's data by index.
        for (; seen < frames.size(); ++seen) {
            kinds += static_cast<char>(frames[seen].header.kind);
        }
        return kinds;
    }

    std::vector<agw::Frame> frames;
    std::size_t seen = 0;
    std::vector<int> started;
    std::map<int, std::string> given;
    std::vector<int> ended;
    std::vector<std::string> logged;
    bool can_start = true;
};

agw::Frame from_tnc(agw::Kind kind, const agw::Call& from, const agw::Call& to, std::string data = {})
{
    return agw::make_frame(kind, from, to, std::move(data));
}

std::string count_of(int waiting)
{
    // The count goes into the first, least significant byte with three zero bytes after it, which
    // is enough for the small counts used here (0, 1 and 31). The braces build the string from
    // single characters; a plain literal would end at its first NUL.
    return std::string{static_cast<char>(waiting), '\0', '\0', '\0'};
}

class AgwRelaying : public ::testing::Test {
protected:
    // The TNC connected, the call registered, `remote` connected: its session's id.
    int connected()
    {
        // A test may connect more than once, so the check below is for one more session than
        // before, not for exactly one.
        const std::size_t sessions = actions.started.size();
        relay.tnc_connected(now);
        relay.frame(from_tnc(agw::Kind::register_call, own, own, "\x01"), now);
        relay.frame(from_tnc(agw::Kind::connect, remote, own, "*** CONNECTED To Station N0BBB\r"), now);
        EXPECT_EQ(sessions + 1, actions.started.size());
        // Reads away the registration frame, so that the caller's next kinds_sent() holds only
        // what the test itself caused.
        actions.kinds_sent();
        return actions.started.back();
    }

    // Declared before `relay`, which keeps a reference to it: members are destroyed in reverse
    // order, so the recorder outlives the relay.
    RecordedActions actions;
    AgwRelay relay{{own}, 256, actions};
    AgwClock::time_point now{};
};

TEST_F(AgwRelaying, RegistersAndRelaysBothWays)
{
    relay.tnc_connected(now);
    EXPECT_EQ("X", actions.kinds_sent());
    EXPECT_FALSE(relay.registered());
    const int id = connected();
    EXPECT_TRUE(relay.registered());
    relay.frame(from_tnc(agw::Kind::data, remote, own, "//Echo hi\r"), now);
    EXPECT_EQ("//Echo hi\r", actions.given[id]);

    // 600 bytes are more than one frame holds, so the relay cuts them itself: 256 + 256 + 88. The
    // single query follows the last piece.
    relay.session_bytes(id, std::string(600, 'x'), now);
    ASSERT_EQ("DDDY", actions.kinds_sent()) << "cut into frames of 256, then asked how many wait";
    // kinds_sent() has just moved `seen` to the end, so with four new frames `seen - 4` is the
    // first data frame, `seen - 2` the third and the last one the query.
    EXPECT_EQ(256u, actions.frames[actions.seen - 4].data.size());
    EXPECT_EQ(88u, actions.frames[actions.seen - 2].data.size());
    EXPECT_EQ(own.text(), actions.frames.back().header.call_from);
    EXPECT_EQ(remote.text(), actions.frames.back().header.call_to);
    EXPECT_TRUE(actions.logged.empty());
}

TEST_F(AgwRelaying, HandsOverNoMoreThanAWindowUntilTheTncSaysFramesWentOut)
{
    const int id = connected();
    for (int i = 0; i < agw_window_frames; ++i) {
        ASSERT_EQ(256u, relay.session_room(id)) << i;
        relay.session_bytes(id, std::string(256, 'x'), now);
    }
    EXPECT_EQ(0u, relay.session_room(id));
    // The first data frame brings a query with it. That query stays unanswered, so the other 31
    // frames go out without another.
    EXPECT_EQ(std::string("DY") + std::string(agw_window_frames - 1, 'D'), actions.kinds_sent());
    // The answer counts what the TNC held when the query came: one frame; 31 went after it.
    relay.frame(from_tnc(agw::Kind::outstanding, own, remote, count_of(1)), now);
    // 1 frame waiting plus the 31 sent after the query makes 32, still a full window.
    EXPECT_EQ(0u, relay.session_room(id));
    EXPECT_EQ(now + agw_query_interval, relay.next_due());
    EXPECT_TRUE(relay.tick(now + agw_query_interval - 1ms));
    EXPECT_EQ("", actions.kinds_sent()) << "asked before its time";
    EXPECT_TRUE(relay.tick(now + agw_query_interval));
    EXPECT_EQ("Y", actions.kinds_sent());
    // The calls are swapped compared with the answer above, and the connection is found all the
    // same. Nothing was sent since this query, so 31 stands as it is and leaves room for one
    // frame.
    relay.frame(from_tnc(agw::Kind::outstanding, remote, own, count_of(31)), now);
    EXPECT_EQ(256u, relay.session_room(id));
}

TEST_F(AgwRelaying, AnEndedSessionIsCutOnlyOnceWhatWaitsHasGoneOut)
{
    const int id = connected();
    relay.session_bytes(id, "73\r", now);
    actions.kinds_sent();
    relay.session_closed(id, now);
    EXPECT_EQ("", actions.kinds_sent()) << "cut while a frame waits";
    // One frame still waits, so instead of a disconnect the relay plans another query, 100 ms
    // later.
    relay.frame(from_tnc(agw::Kind::outstanding, own, remote, count_of(1)), now);
    EXPECT_TRUE(relay.tick(now + agw_query_interval));
    EXPECT_EQ("Y", actions.kinds_sent());
    relay.frame(from_tnc(agw::Kind::outstanding, own, remote, count_of(0)), now);
    EXPECT_EQ("d", actions.kinds_sent());
    relay.frame(from_tnc(agw::Kind::disconnect, remote, own, "*** DISCONNECTED From Station N0BBB\r"), now);
    // Since session_closed() had already been called, the TNC's word that the link is gone must
    // not lead to a second end_session() for the same id.
    EXPECT_TRUE(actions.ended.empty()) << "its session had ended already";
    EXPECT_FALSE(relay.next_due());
    EXPECT_TRUE(actions.logged.empty());

    // One that never drains is cut at the limit.
    const int second = connected();
    relay.session_bytes(second, "x", now);
    relay.session_closed(second, now);
    relay.frame(from_tnc(agw::Kind::outstanding, own, remote, count_of(1)), now);
    // Steps of 4 s stay below the 5 s answer limit, so each query is answered in time and only the
    // drain limit can end the wait. The last step falls at 176 s, just before the limit of 180 s.
    for (auto at = now; at < now + agw_drain_limit; at += 4s) {
        ASSERT_TRUE(relay.tick(at));
        if (relay.next_due() && !actions.frames.empty()
            && actions.frames.back().header.kind == agw::Kind::outstanding) {
            relay.frame(from_tnc(agw::Kind::outstanding, own, remote, count_of(1)), at);
        }
    }
    EXPECT_EQ(std::string::npos, actions.kinds_sent().find('d'));
    EXPECT_TRUE(relay.tick(now + agw_drain_limit));
    // A further query would be due by now as well, but the limit comes first: only the disconnect
    // is sent.
    EXPECT_EQ("d", actions.kinds_sent());
}

TEST_F(AgwRelaying, TheRemoteOrTheTncGoneEndsTheSession)
{
    const int id = connected();
    relay.frame(from_tnc(agw::Kind::disconnect, remote, own, "*** DISCONNECTED From Station N0BBB\r"), now);
    // Here the session was still open when the remote left, so the relay has to end it, unlike
    // after session_closed().
    EXPECT_EQ(std::vector<int>{id}, actions.ended);
    EXPECT_TRUE(relay.open_sessions().empty());

    const int again = connected();
    relay.tnc_lost();
    EXPECT_EQ((std::vector<int>{id, again}), actions.ended);
    EXPECT_FALSE(relay.registered());
}

TEST_F(AgwRelaying, ATncThatLeavesAQuestionUnansweredIsGivenUp)
{
    relay.tnc_connected(now);
    // The limit itself counts as too late: 4999 ms still passes, 5000 ms does not.
    EXPECT_TRUE(relay.tick(now + agw_answer_limit - 1ms));
    EXPECT_FALSE(relay.tick(now + agw_answer_limit));
    EXPECT_EQ("the TNC did not answer the registration within 5 s", actions.logged.back());

    // connected() registers anew and answers, which clears the failure above. What goes unanswered
    // next can only be the query that session_bytes() sends after its data.
    const int id = connected();
    relay.session_bytes(id, "x", now);
    EXPECT_TRUE(relay.tick(now + agw_answer_limit - 1ms));
    EXPECT_FALSE(relay.tick(now + agw_answer_limit));
}

TEST_F(AgwRelaying, FramesThatFitNoConnectionAreLoggedAndDropped)
{
    const int id = connected();
    const agw::Call stranger = *agw::Call::parse("N0ZZZ");
    relay.frame(from_tnc(agw::Kind::data, stranger, own, "x"), now);
    relay.frame(from_tnc(agw::Kind::connect, remote, stranger), now);
    // Two bytes where the count needs four, so the answer is dropped rather than read as a number.
    relay.frame(from_tnc(agw::Kind::outstanding, own, remote, "12"), now);
    relay.frame(from_tnc(agw::Kind::heard, own, own), now);
    agw::Frame bad_call = from_tnc(agw::Kind::connect, remote, own);
    // make_frame() takes parsed calls, so text that is no valid call has to be written into the
    // header afterwards.
    bad_call.header.call_from = "N0 BAD";
    relay.frame(bad_call, now);
    EXPECT_EQ((std::vector<std::string>{
                  "dropped a frame of kind 'D' from the TNC for no connection (N0ZZZ to N0AAA-1)",
                  "dropped a connection from N0BBB to N0ZZZ: not a call served here",
                  "dropped an answer of the TNC on waiting frames that is not four bytes",
                  "dropped a frame of kind 'H' from the TNC, which is not asked for",
                  "dropped a connection from N0 BAD to N0AAA-1: not a call AX.25 carries",
              }),
              actions.logged);
    EXPECT_EQ(1u, actions.started.size());
    EXPECT_TRUE(actions.given[id].empty());
}

TEST_F(AgwRelaying, AStationBeyondTheMostSessionsOrOneThatCannotStartIsDisconnected)
{
    relay.tnc_connected(now);
    // Each station gets its own call, N0B0 to N0B31, because a connection is told apart by its two
    // calls. These 32 sessions take every place, and the next station is refused.
    for (std::size_t i = 0; i < agw_sessions_max; ++i) {
        relay.frame(from_tnc(agw::Kind::connect, *agw::Call::parse("N0B" + std::to_string(i)), own), now);
    }
    actions.kinds_sent();
    relay.frame(from_tnc(agw::Kind::connect, remote, own), now);
    EXPECT_EQ("d", actions.kinds_sent());
    EXPECT_EQ(agw_sessions_max, relay.open_sessions().size());

    relay.tnc_lost();
    // With the earlier sessions gone the limit no longer applies, so the disconnect below comes
    // from the failed start alone, and no connection may stay behind.
    actions.can_start = false;
    relay.frame(from_tnc(agw::Kind::connect, remote, own), now);
    EXPECT_EQ("d", actions.kinds_sent());
    EXPECT_TRUE(relay.open_sessions().empty());
}

} // namespace
} // namespace stationhost
