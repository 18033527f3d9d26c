/*
 * Checks the command line parser on word lists alone, with no link or file opened. Good lines are
 * checked by the fields they set, bad ones by the exact message they give. Both tests go through
 * one helper, so a case is just a braced list of words.
 */
#include "partfetch/options.h"

#include <gtest/gtest.h>

namespace partfetch {
namespace {

// The views point at string literals and the vector lives until the call returns; the result holds
// its own strings, so it may outlive both.
ParsedOptions parse(std::vector<std::string_view> words)
{
    return parse_options(words);
}

TEST(Options, EachLinkWithItsOperands)
{
    const auto agw = parse({"--agw", "localhost:8000", "--call", "dl1abc", "n0call-7", "test.bin", "Readme.Txt"});
    // ASSERT, not EXPECT: the lines below dereference the optional, and a failure prints the
    // parser's message.
    ASSERT_TRUE(agw.options) << agw.error;
    EXPECT_EQ(LinkKind::agw, agw.options->link);
    EXPECT_EQ("localhost", agw.options->endpoint.host);
    EXPECT_EQ(8000, agw.options->endpoint.port);
    EXPECT_EQ("DL1ABC", agw.options->my_call->text());
    EXPECT_EQ("N0CALL-7", agw.options->station->text());
    ASSERT_EQ(2u, agw.options->files.size());
    EXPECT_EQ("README.TXT", agw.options->files[1].header);
    EXPECT_EQ("readme.txt", agw.options->files[1].output);

    // The brackets keep the colons of the IPv6 host apart from the port's. 1.5 seconds become 1500
    // ms, and 0 tries is valid: the first round still runs, with none after it.
    const auto tcp = parse({"--tcp", "[::1]:7302", "--timeout", "1.5", "--tries", "0", "--line-end", "crlf", "a"});
    ASSERT_TRUE(tcp.options) << tcp.error;
    EXPECT_EQ("::1", tcp.options->endpoint.host);
    EXPECT_EQ(1500, tcp.options->timeout_ms);
    EXPECT_EQ(0, tcp.options->tries);
    EXPECT_EQ("\r\n", tcp.options->line_end);

    // Runs of spaces, also at the ends, give no empty argument. "a.b" and "A.B" are one name, so
    // one file remains.
    const auto command = parse({"--command", "  ssh  -T host ", "a.b", "A.B"});
    ASSERT_TRUE(command.options) << command.error;
    EXPECT_EQ((std::vector<std::string>{"ssh", "-T", "host"}), command.options->command);
    EXPECT_EQ(1u, command.options->files.size());
}

TEST(Options, BadCommandLinesAreNamed)
{
    // Several cases sit just past a bound: SSID 16 after 15, 101 tries after 100, and 1.2345 s,
    // finer than a millisecond.
    const std::pair<std::vector<std::string_view>, const char*> cases[] = {
        {{"a.bin"}, "one of --agw, --tcp and --command is needed"},
        {{"--tcp", "h:1", "--command", "x", "a"}, "only one of --agw, --tcp and --command may be given"},
        {{"--agw", "h:1", "--call", "toolongcall", "n0call", "a"}, "'toolongcall' is no call (CALL or CALL-SSID)"},
        {{"--agw", "h:1", "--call", "n0call", "n0call-16", "a"}, "'n0call-16' is no call (CALL or CALL-SSID)"},
        {{"--tcp", "h:1"}, "no FILE to fetch"},
        {{"--tcp", "h:1", "../etc/passwd"}, "'../etc/passwd' is not a plain 8.3 file name"},
        {{"--tcp", "h:1", "con.txt"}, "'con.txt' is not a plain 8.3 file name"},
        {{"--agw", "h:1", "n0call", "a"}, "--agw needs --call MYCALL"},
        {{"--tcp", "h:1", "--call", "n0call", "a"}, "--call is for --agw"},
        {{"--tcp", "h:1", "--send", "a\rb", "a"}, "--send takes text without control characters"},
        {{"--tcp", "h:1", "--timeout", "0", "a"}, "--timeout takes seconds from 0.001 to 86400, not '0'"},
        {{"--tcp", "h:1", "--timeout", "1.2345", "a"}, "--timeout takes seconds from 0.001 to 86400, not '1.2345'"},
        {{"--tcp", "h:1", "--tries", "101", "a"}, "--tries takes 0 to 100, not '101'"},
        {{"--tcp", "h:1", "--line-end", "crcr", "a"}, "--line-end takes cr, crlf or lf, not 'crcr'"},
        {{"--tcp", "h:1", "--timeout"}, "--timeout needs a value"},
        {{"--tcp", "h:1", "--bogus", "a"}, "unknown option '--bogus'"},
        {{"--tcp", "h:1", "--request", "--node-command", "TO", "a"}, "--request and --node-command exclude each other"},
        {{"--tcp", "h:1", "--node-command", "TO X", "a"}, "--node-command takes one word"},
    };
    for (const auto& [words, message] : cases) {
        const auto parsed = parse(words);
        // EXPECT lets the later cases run after a failure; the message tells which one failed.
        EXPECT_FALSE(parsed.options) << message;
        EXPECT_EQ(message, parsed.error);
    }
}

} // namespace
} // namespace partfetch
