/*
 * Relays program output into a fake link, with part files in a fake session directory, and
 * compares the exact bytes that went out. Most tests go through the fixture's relay(), which wraps
 * relay_output; those about output arriving in pieces drive relay_bytes and end_relay themselves.
 * The link's sent bytes and the reader's waiting lines pile up over the relays of one test, so a
 * test clears what it compares again. Input from the remote is set up beforehand, as text that
 * arrives once a number of bytes has gone out.
 */
#include "stationhost/relay.h"

#include "platform/fake/fake_link.h"
#include "platform/fake/fake_session_space.h"

#include <gtest/gtest.h>

#include <string>

namespace stationhost {
namespace {

constexpr const char* directory = "/out/session-1";

// Three chained parts and the program output that starts them, in miniature.
struct Relay : ::testing::Test {
    void SetUp() override
    {
        space.current = directory;
        // The names are lower case and the read commands upper case. read_part skips its second
        // lookup when two names differ only in case, so the space itself has to match them in any
        // case.
        space.directories[directory] = {
            {"test.p01", "one\r\n\r\n//E //Read TEST.P02\r\n"},
            {"test.p02", "two\r\n\r\n//E //Read TEST.P03\r\n"},
            {"test.p03", "three\r\n"},
        };
    }
    TransferResult relay(std::string_view output, LineEnd line_end = LineEnd::crlf, bool chain = true)
    {
        // A new Transfer starts with mid_line false, so a line left open by an earlier relay is
        // not ended by the next one.
        Transfer transfer{link, reader, line_end, 1000};
        const auto result = relay_output(transfer, space, output, chain);
        left_open = transfer.mid_line;
        return result;
    }
    bool left_open = false; ///< the last relay left its last line open
    platform::FakeLink link;
    platform::FakeSessionSpace space;
    LineReader reader;
};

TEST_F(Relay, ReadCommandsSendTheWholeChainInPlace)
{
    // The two spaces before the name are trimmed off.
    const auto result = relay("3 Part(s)\r\n//E //Read  TEST.P01\r\nafter\r\n");
    EXPECT_EQ("3 Part(s)\r\none\r\n\r\ntwo\r\n\r\nthree\r\nafter\r\n", link.sent);
    EXPECT_EQ(TransferEnd::done, result.end);
    EXPECT_EQ(3, result.parts);
    EXPECT_EQ(link.sent.size(), result.bytes);
}

// A program's output comes in pieces cut anywhere: lines, read commands and CR LF pairs
// split between two pieces act as if they had come whole.
TEST_F(Relay, OutputThatComesInPiecesActsAsIfItCameWhole)
{
    const std::string output = "3 Part(s)\r\n//E //Read  TEST.P01\r\nx\ry\r\nlast";
    const std::string whole = "3 Part(s)\r\none\r\n\r\ntwo\r\n\r\nthree\r\nx\r\ny\r\nlast";
    // Each place is tried once. A cut at 10, for example, puts the first CR in one piece and its
    // LF in the next, where after_cr drops it.
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
        link.sent.clear();
        Transfer transfer{link, reader, LineEnd::crlf, 1000};
        // Inside the fixture a plain Relay means the fixture. Each round needs a new one, as
        // sent_parts would refuse the same parts a second time.
        stationhost::Relay relay(transfer, space);
        relay_bytes(relay, std::string_view(output).substr(0, cut));
        relay_bytes(relay, std::string_view(output).substr(cut));
        // "last" has no line end, so it is held until this call.
        end_relay(relay);
        EXPECT_EQ(whole, link.sent) << "cut at " << cut;
        EXPECT_EQ(3, relay.result.parts);
    }
}

// A line longer than what is held goes out as it comes; a read command that long names no
// part that can be sent.
TEST_F(Relay, ALongLineGoesOutInPiecesAndALongReadCommandIsRefused)
{
    // With 12293 bytes the line passes the hold of 4096 at least three times before finish_line
    // sends its rest.
    const std::string long_line(3 * output_line_hold + 5, 'x');
    relay(long_line + "\r\nafter\r\n" + long_line);
    EXPECT_EQ(long_line + "\r\nafter\r\n" + long_line, link.sent);
    EXPECT_TRUE(left_open);
    link.sent.clear();
    // The held 4096 bytes, once trimmed, name TEST.P01, which exists; the "x" that makes it
    // another name comes only later. So the command must be refused for its length, not looked up
    // by what is held.
    const auto result = relay("//E //Read TEST.P01" + std::string(2 * output_line_hold, ' ') + "x\r\nafter\r\n");
    EXPECT_EQ(0, result.parts);
    EXPECT_EQ("*** TEST.P01: no such part file\r\nafter\r\n", link.sent);
}

// The host's directories are taken out of the program's own lines, also where a long line
// goes out in pieces, and never out of a part file, whose lines go out as they are.
TEST_F(Relay, TheHostsDirectoriesAreTakenOutOfTheProgramsLinesOnly)
{
    space.directories[directory]["test.p03"] = "/srv/offer/in a part\r\n";
    Transfer transfer{link, reader, LineEnd::crlf, 1000};
    stationhost::Relay relay(transfer, space);
    // Both members are set before the first bytes, since lines are checked against them as they
    // come.
    relay.hidden = host_paths({"/srv/offer"});
    std::vector<std::string> logged;
    relay.hid = [&logged](std::string_view line) { logged.emplace_back(line); };
    const std::string long_line = std::string(5000, 'x') + " /srv/offer/Y.BIN " + std::string(5000, 'x');
    const std::string output = "'/srv/offer/X.BIN' is empty\r\n//E //Read TEST.P03\r\n" + long_line + "\r\n";
    // Seven bytes are fewer than the directory's ten, so it always arrives split. In the long line
    // it starts after 5001 bytes, when the first piece is already out.
    for (std::size_t at = 0; at < output.size(); at += 7) {
        relay_bytes(relay, std::string_view(output).substr(at, 7));
    }
    end_relay(relay);
    EXPECT_EQ("'X.BIN' is empty\r\n/srv/offer/in a part\r\n" + std::string(5000, 'x') + " Y.BIN "
                  + std::string(5000, 'x') + "\r\n",
              link.sent);
    // One entry is the first line, the other the piece of the long line that held the directory;
    // where that piece begins and ends is left open here.
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ("'/srv/offer/X.BIN' is empty", logged[0]);
}

TEST_F(Relay, LineEndsGoOutAsTheLinkWantsThem)
{
    // The prefix matches in any case, and the part's CR LF is turned into CR like the program's
    // own line ends.
    relay("a\r\nb\n//e //read test.p03\r\nhint ", LineEnd::cr);
    EXPECT_EQ("a\rb\rthree\rhint ", link.sent);
    link.sent.clear();
    // A CR alone ends a line too, so no line the remote sees can start a read command.
    relay("x\r//E //Read TEST.P03\r\n");
    EXPECT_EQ("x\r\nthree\r\n", link.sent);
    link.sent.clear();
    relay("a\r\n//E //Read TEST.P03\r\n", LineEnd::lf);
    EXPECT_EQ("a\nthree\n", link.sent);
}

TEST_F(Relay, APieceWithoutALastLineEndNeverJoinsTheNextIntoOneLine)
{
    // Without the line end that queue_line puts between them, the part's last bytes and the
    // program's next line would read "//E //Read TEST.P02" on the remote's screen.
    space.directories[directory]["cut.p01"] = "one\r\n//E //Re";
    relay("//E //Read CUT.P01\r\nad TEST.P02\r\ntail");
    EXPECT_TRUE(left_open);
    EXPECT_EQ("one\r\n//E //Re\r\nad TEST.P02\r\ntail", link.sent);
    link.sent.clear();
    relay("//E //Read TEST.P03\r\n");
    EXPECT_FALSE(left_open);
}

TEST_F(Relay, AMissingPartEndsTheChainWithOneLine)
{
    space.directories[directory].erase("test.p02");
    const auto result = relay("//E //Read TEST.P01\r\nafter\r\n");
    EXPECT_EQ("one\r\n\r\n*** TEST.P02: no such part file\r\nafter\r\n", link.sent);
    // The missing part is not counted.
    EXPECT_EQ(1, result.parts);
}

TEST_F(Relay, OnlyPlainNamesOfTheSessionDirectoryAreRead)
{
    // This file does exist, so its refusal comes from the name check and not from a failed read.
    space.directories[directory][".hidden"] = "secret\r\n";
    const std::vector<std::string> names = {"../etc/passwd", "/etc/passwd",     "a\\b.p01", "..",
                                            ".hidden",       "TOOLONGNAME.P01", "",         "A B.P01"};
    for (const auto& name : names) {
        link.sent.clear();
        relay("//E //Read " + name + "\r\n");
        EXPECT_TRUE(link.sent.starts_with("*** ")) << name;
        EXPECT_TRUE(link.sent.ends_with(": no such part file\r\n")) << name;
    }
    // The names are turned down before the space is asked. The message is built only on failure,
    // so front() is not called on an empty list.
    EXPECT_TRUE(space.reads.empty()) << "asked for " << space.reads.front().second;
    link.sent.clear();
    // This still counts as a read command, with an empty name, so it is refused and not passed on
    // as text.
    relay("//E //ReadTEST.P03\r\n");
    EXPECT_EQ("*** : no such part file\r\n", link.sent) << "the name needs a space before it";
}

TEST_F(Relay, AChainThatComesBackEnds)
{
    // The third part leads back to the first, whose name is in sent_parts by then; without that
    // set the chain would run forever.
    space.directories[directory]["test.p03"] = "three\r\n//E //Read TEST.P01\r\n";
    const auto result = relay("//E //Read TEST.P01\r\n");
    EXPECT_EQ("one\r\n\r\ntwo\r\n\r\nthree\r\n*** TEST.P01: sent already\r\n", link.sent);
    EXPECT_EQ(3, result.parts);
}

TEST_F(Relay, APartSentAgainIsThatPartAlone)
{
    // The part's own command for TEST.P03 is dropped. The program's line has no end, so end_relay
    // is what acts on it.
    relay("//E //Read TEST.P02", LineEnd::crlf, false);
    EXPECT_EQ("two\r\n\r\n", link.sent);
}

// The line under way is finished, so the remote's last line is whole; a long one is ended
// where it was cut, so that little more goes out after the cut.
TEST_F(Relay, CutFinishesTheLineUnderWayAndKeepsTheOtherLines)
{
    const std::string line(69, 'x');
    struct Case {
        std::string part;
        std::string sent;
    };
    // A line takes 71 bytes, so after 100 bytes the second one has 42 left, under
    // cut_line_rest_max, and is finished. In the second case no line end comes within 256 bytes,
    // so one is put in after the 100th byte.
    const std::vector<Case> cases = {
        {line + "\r\n" + line + "\r\n" + line + "\r\nnever\r\n", line + "\r\n" + line + "\r\n"},
        {std::string(20000, 'x') + "\r\nnever\r\n", std::string(100, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        link.sent.clear();
        // The "//DIR" of the round before would still be waiting.
        reader = {};
        space.directories[directory]["test.p01"] = c.part;
        link.typed_while_sending.push_back({100, "//DIR\r//CUT\r"});
        const auto result = relay("//E //Read TEST.P01\r\n");
        EXPECT_EQ(TransferEnd::cut, result.end);
        EXPECT_EQ(c.sent, link.sent);
        EXPECT_FALSE(left_open);
        // Only the cut is taken out of the waiting lines.
        ASSERT_EQ(1u, reader.complete.size());
        EXPECT_EQ("//DIR", reader.complete.front().text);
    }
}

TEST_F(Relay, OtherInputDuringATransferWaitsItsTurn)
{
    link.typed_while_sending.push_back({2, "//Q\r"});
    EXPECT_EQ(TransferEnd::done, relay("//E //Read TEST.P01\r\n").end);
    EXPECT_EQ("one\r\n\r\ntwo\r\n\r\nthree\r\n", link.sent);
    ASSERT_EQ(1u, reader.complete.size());
    EXPECT_EQ("//Q", reader.complete.front().text);
}

TEST_F(Relay, AFloodOfLinesDuringATransferKeepsOnlyTheFirstAndACut)
{
    std::string flood;
    for (std::size_t i = 0; i < waiting_lines_max + 200; ++i) {
        flood += "//E " + std::to_string(i) + "\r";
    }
    link.typed_while_sending.push_back({2, flood});
    auto result = relay("//E //Read TEST.P01\r\n");
    EXPECT_EQ(200u, result.dropped_lines);
    ASSERT_EQ(waiting_lines_max, reader.complete.size());
    EXPECT_EQ("//E " + std::to_string(waiting_lines_max - 1), reader.complete.back().text);
    link.sent.clear();
    // The reader is still full from the first relay. The cut is found all the same, because
    // send_bytes looks for it before it drops the lines beyond the limit.
    link.typed_while_sending.push_back({2, flood + "//CUT\r"});
    space.directories[directory]["test.p01"] = std::string(20000, 'x') + "\r\n";
    EXPECT_EQ(TransferEnd::cut, relay("//E //Read TEST.P01\r\n").end) << "a cut behind the flood still counts";
}

TEST_F(Relay, AGoneLinkEndsTheTransfer)
{
    // The first part takes 7 bytes, so the link goes after the first letter of "two", and the
    // bytes of a send broken off midway are counted.
    link.gone_after = 8;
    const auto result = relay("//E //Read TEST.P01\r\n");
    EXPECT_EQ(TransferEnd::gone, result.end);
    EXPECT_EQ(8u, result.bytes);
}

} // namespace
} // namespace stationhost
