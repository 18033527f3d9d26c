/*
 * Checks parse_options through literal word lists, with no process started. Good command lines are
 * compared field by field with the returned Options; bad ones must give no options, a message and
 * no request for help or version. One test pins the exact text for an unknown option, because that
 * text shows which check came first. The tests share no state, as each parse starts from fresh
 * Options.
 */
#include "stationhost/options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace stationhost {
namespace {

// Takes a vector so that a test can write its words in braces; it converts to the span the parser
// wants and lives until the call returns.
ParsedOptions parse(std::vector<std::string_view> words)
{
    return parse_options(words);
}

TEST(Options, EachModeWithItsOptionsAndProgram)
{
    const auto session =
        parse({"session", "--call", "DB0ABC-7", "--offer=lismet,QTH", "--line-end", "cr", "--idle", "30", "--qth",
               "JN48KP", "--remote=DL1XYZ", "--session-space", "8", "--log-burst=50", "--log-rate", "2"});
    ASSERT_TRUE(session.options) << session.error;
    EXPECT_EQ(Mode::session, session.options->mode);
    EXPECT_EQ("DB0ABC-7", session.options->call);
    EXPECT_EQ("DL1XYZ", session.options->remote);
    // The places stand for torven, lismet and qth in that order, and the upper-case QTH in the
    // list counts as qth.
    EXPECT_EQ((std::array<bool, 3>{false, true, true}), session.options->offered);
    EXPECT_EQ(LineEnd::cr, session.options->line_end);
    EXPECT_EQ(30, session.options->idle_s);
    EXPECT_EQ("JN48KP", session.options->qth);
    EXPECT_EQ(8, session.options->session_space_mib);
    EXPECT_EQ(50, session.options->log_burst);
    EXPECT_EQ(2, session.options->log_rate);

    // The words after PROGRAM are its arguments, also when they look like options.
    const auto run = parse({"run", "--line-end", "lf", "torven", "", "--idle"});
    // ASSERT rather than EXPECT, because the lines below reach through the optional and must not
    // run when it is empty.
    ASSERT_TRUE(run.options) << run.error;
    EXPECT_EQ(Tool::torven, run.options->program);
    // The value "lf" is consumed by --line-end, so torven is the first word that is no option; the
    // empty word after it has to survive as an argument.
    EXPECT_EQ((std::vector<std::string>{"", "--idle"}), run.options->arguments);

    // The bare "--" must vanish: it is neither PROGRAM nor an argument.
    const auto request = parse({"request", "--", "lismet", "*.*"});
    ASSERT_TRUE(request.options) << request.error;
    EXPECT_EQ(Tool::lismet, request.options->program);
    EXPECT_EQ(std::vector<std::string>{"*.*"}, request.options->arguments);

    const auto defaults = parse({"session"});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(LineEnd::crlf, defaults.options->line_end);
    EXPECT_EQ(idle_default_s, defaults.options->idle_s);
    EXPECT_EQ(session_space_default_mib, defaults.options->session_space_mib);
    EXPECT_EQ(log_burst_default, defaults.options->log_burst);
    EXPECT_EQ(log_rate_default, defaults.options->log_rate);
    EXPECT_EQ((std::array<bool, 3>{true, true, true}), defaults.options->offered);
}

TEST(Options, BadCommandLinesSayWhy)
{
    // Each row breaks one rule. For --idle, 0 and 86401 lie just outside the range, while "10s"
    // has a valid number with something behind it; "../torven" shows that PROGRAM is a name and
    // not a path.
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"serve"},
        {"session", "torven"},
        {"request"},
        {"run", "sh", "-c", "id"},
        {"run", "../torven"},
        {"session", "--line-end", "crcr"},
        {"session", "--idle", "0"},
        {"session", "--idle", "86401"},
        {"session", "--idle", "10s"},
        {"session", "--session-space", "0"},
        {"session", "--session-space", "65537"},
        {"session", "--log-burst", "-1"},
        {"session", "--log-rate", "1000001"},
        {"session", "--offer", "torven,sh"},
        {"session", "--offer="},
        {"session", "--call"},
        {"session", "--call", "A\x1b"},
        {"session", "--colour", "red"},
        {"session", "--help=me"},
    };
    for (const auto& words : bad) {
        const auto parsed = parse(words);
        // The first row is empty, and back() on an empty vector is undefined, hence the label of
        // its own.
        EXPECT_FALSE(parsed.options) << (words.empty() ? "(nothing)" : words.back());
        EXPECT_FALSE(parsed.error.empty());
        // Matters most for "--help=me", which must not count as a request for help.
        EXPECT_EQ(Asked::session, parsed.asked);
    }
}

// An option the host does not know is named as such, whatever follows it: the word after it
// is not taken for its value.
TEST(Options, AnUnknownOptionIsNamedBeforeItsValueIsLookedAt)
{
    // The escape character would draw the complaint about control characters if the value were
    // checked before the name. In the last row the equals sign must not show up in the name.
    for (const auto& words : std::vector<std::vector<std::string_view>>{{"session", "--colour"},
                                                                        {"session", "--colour", "red"},
                                                                        {"session", "--colour", "\x1b"},
                                                                        {"run", "--colour=", "torven"}}) {
        EXPECT_EQ("unknown option --colour", parse(words).error) << words.size();
    }
}

TEST(Options, HelpAndVersionAreAnsweredAloneWhereOptionsStand)
{
    EXPECT_EQ(Asked::help, parse({"--help"}).asked);
    EXPECT_EQ(Asked::version, parse({"--version"}).asked);
    // The 5 is used up as the value of --idle, so --help is met as an option of its own.
    EXPECT_EQ(Asked::help, parse({"session", "--idle", "5", "--help"}).asked);
    EXPECT_EQ(Asked::version, parse({"request", "--version", "torven"}).asked);
    // After PROGRAM it is an argument like any other.
    const auto run = parse({"run", "torven", "--help"});
    ASSERT_TRUE(run.options);
    // The option loop stopped at torven, so this --help was never looked at as an option.
    EXPECT_EQ(Asked::session, run.asked);
    EXPECT_EQ(std::vector<std::string>{"--help"}, run.options->arguments);
}

} // namespace
} // namespace stationhost
