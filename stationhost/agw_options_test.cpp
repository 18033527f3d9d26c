/*
 * Checks the agw command line from its words to the arguments a session is started with, and the
 * waiting times between reconnects. The option tests go through parse_options, so they cover the
 * hand-over between agw options and session options as well as the values. Error texts are
 * compared whole, so a change of wording has to be made here too.
 */
#include "stationhost/agw_serve.h"
#include "stationhost/options.h"
#include "stationhost/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace stationhost {
namespace {

ParsedOptions parse(std::vector<std::string_view> words)
{
    return parse_options(words);
}

TEST(AgwOptions, TheCallsTheTncAndTheSessionsOptions)
{
    const auto parsed = parse({"agw", "--call", "n0aaa-1", "--idle=30", "--call=N0AAA-2", "--tnc", "[::1]:8001",
                               "--paclen", "128", "--line-end", "crlf", "--offer", "lismet"});
    // ASSERT rather than EXPECT: the next line dereferences the options, which are empty after an
    // error. The count of calls is asserted for the same reason, before they are indexed.
    ASSERT_TRUE(parsed.options) << parsed.error;
    const AgwOptions& agw = parsed.options->agw;
    ASSERT_EQ(2u, agw.calls.size());
    EXPECT_EQ("N0AAA-1", agw.calls[0].text());
    EXPECT_EQ("N0AAA-2", agw.calls[1].text());
    EXPECT_EQ("[::1]:8001", agw.tnc.text());
    EXPECT_EQ(128, agw.paclen);
    // Each session gets the call it was reached at, the remote's, CR, then what was given.
    EXPECT_EQ((std::vector<std::string>{"session", "--call=N0AAA-2", "--remote=N0BBB-3", "--line-end=cr", "--idle=30",
                                        "--line-end=crlf", "--offer=lismet"}),
              session_arguments(*parsed.options, agw.calls[1], *agw::Call::parse("N0BBB-3")));

    // Without further options the TNC address and paclen keep their defaults, and a session gets
    // only the fixed words.
    const auto defaults = parse({"agw", "--call", "N0AAA"});
    ASSERT_TRUE(defaults.options) << defaults.error;
    EXPECT_EQ("127.0.0.1:8000", defaults.options->agw.tnc.text());
    EXPECT_EQ(256, defaults.options->agw.paclen);
    EXPECT_EQ((std::vector<std::string>{"session", "--call=N0AAA", "--remote=N0BBB", "--line-end=cr"}),
              session_arguments(*defaults.options, defaults.options->agw.calls[0], *agw::Call::parse("N0BBB")));
}

TEST(AgwOptions, RefusesWhatCannotServe)
{
    struct Case {
        std::vector<std::string_view> words;
        const char* error;
    };
    // The paclen cases 0 and 2049 lie just outside the range at either end. A bad --idle is
    // refused while agw parses, before any session exists, and --tnc is unknown to the session
    // command, so the agw options stay with agw.
    for (const Case& c : std::vector<Case>{
             {{"agw"}, "agw needs at least one --call CALL[-SSID]"},
             {{"agw", "--call", "N0AAA-16"}, "--call takes CALL[-SSID]: up to six letters or digits, SSID 0 to 15"},
             {{"agw", "--call", "N0AAA", "--tnc", "localhost"},
              "--tnc takes HOST:PORT: no port after the host (HOST:PORT)"},
             {{"agw", "--call", "N0AAA", "--paclen", "0"}, "--paclen takes a number of bytes from 1 to 2048"},
             {{"agw", "--call", "N0AAA", "--paclen", "2049"}, "--paclen takes a number of bytes from 1 to 2048"},
             {{"agw", "--call", "N0AAA", "--remote", "N0BBB"},
              "agw takes no --remote: each remote station's call comes from the TNC"},
             {{"agw", "--call", "N0AAA", "--idle", "0"}, "--idle takes a number of seconds from 1 to 86400"},
             {{"agw", "--call", "N0AAA", "torven"}, "agw takes no PROGRAM: torven"},
             {{"session", "--tnc", "127.0.0.1:8000"}, "unknown option --tnc"},
         }) {
        const auto parsed = parse(c.words);
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(c.error, parsed.error);
    }
}

TEST(ReconnectBackoff, DoublesFromAQuarterSecondToFourAndStartsAgainOnceAnswered)
{
    ReconnectBackoff backoff;
    // The second 4000 shows the cap: doubling alone would give 8000 there.
    for (const int expected : {250, 500, 1000, 2000, 4000, 4000}) {
        EXPECT_EQ(std::chrono::milliseconds(expected), backoff.next());
    }
    backoff.reset();
    EXPECT_EQ(std::chrono::milliseconds(250), backoff.next());
}

} // namespace
} // namespace stationhost
