/*
 * Drives `dirlist::run` with a fake directory search and string sinks, so that the output, the
 * exit code and the operator's log can be compared exactly without a host directory. A test fills
 * `search.directories`, calls `list`, and may then read `search.listed` to learn whether a
 * directory was searched at all. The listing is expected with CR LF although the lister writes
 * plain line feeds, while the operator's log keeps the plain ones.
 */
#include "dirlist/lister.h"

#include "platform/fake/fake_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace dirlist {
namespace {

// Keeps what the remote station sees apart from what the operator is told, so a test can check
// that a message reached only one of them.
struct Listing {
    std::string output;
    int code;
    std::string operator_log;
};

// Uses fresh sinks for each call, so results do not run together. The search belongs to the
// caller, who can inspect it afterwards; `std::nullopt` as the directory means that SERVINDIR is
// not set.
Listing list(platform::FakeDirectorySearch& search, std::vector<std::string_view> args,
             std::optional<std::string_view> offer_dir = "/offer")
{
    platform::StringSink out;
    platform::StringSink operator_log;
    const int code = run(args, offer_dir, search, out, operator_log);
    return {out.text, code, operator_log.text};
}

TEST(Lister, UsageForNoArgumentOrAQuestionMark)
{
    platform::FakeDirectorySearch search;
    for (const auto& args : {std::vector<std::string_view>{}, {"?"}, {"?", "*.*"}}) {
        const auto result = list(search, args);
        EXPECT_EQ("USAGE: LISMET <*.*>\r\n", result.output);
        EXPECT_EQ(0, result.code);
    }
    // The usage line is decided before the search is touched.
    EXPECT_TRUE(search.listed.empty());
}

TEST(Lister, PrintsEightDotThreeLinesAndTheCount)
{
    platform::FakeDirectorySearch search;
    // Out of order and in mixed case on purpose. A.B needs padding in both fields, ABCDEFGH.TXT
    // fills both, and README still gets its dot and three blanks.
    search.directories["/offer"] = {"README", "A.B", "ABCDEFGH.TXT", "zoo.txt"};
    const auto result = list(search, {"*.*"});
    EXPECT_EQ("A       .B  \r\n"
              "ABCDEFGH.TXT\r\n"
              "README  .   \r\n"
              "ZOO     .TXT\r\n"
              "End of list: 4 File(s) found\r\n",
              result.output);
    EXPECT_EQ(0, result.code);
    EXPECT_EQ(std::vector<std::string>{"/offer"}, search.listed);
}

TEST(Lister, SortsOnTheWholeNameDotIncluded)
{
    platform::FakeDirectorySearch search;
    // After "AB" the deciding bytes are '-' 0x2D, '.' 0x2E, '1' 0x31 and 'C' 0x43. Sorting on the
    // blank-padded base would put AB first instead, a blank being 0x20.
    search.directories["/offer"] = {"AB1.TXT", "AB.TXT", "ABC.DOC", "AB-X.TXT"};
    EXPECT_EQ("AB-X    .TXT\r\n"
              "AB      .TXT\r\n"
              "AB1     .TXT\r\n"
              "ABC     .DOC\r\n"
              "End of list: 4 File(s) found\r\n",
              list(search, {"AB*.*"}).output);
}

TEST(Lister, CountLineKeepsItsWording)
{
    platform::FakeDirectorySearch search;
    search.directories["/offer"] = {"ONE.TXT"};
    EXPECT_EQ("ONE     .TXT\r\nEnd of list: 1 File(s) found\r\n", list(search, {"*.TXT"}).output);
    // Without a match the count line stands alone.
    EXPECT_EQ("End of list: 0 File(s) found\r\n", list(search, {"*.DOC"}).output);
}

TEST(Lister, RefusesDrivesAndDirectoriesWithoutSearching)
{
    platform::FakeDirectorySearch search;
    search.directories["/offer"] = {"ONE.TXT"};
    // Each of the three separators occurs, in relative and absolute forms. The directory does hold
    // ONE.TXT, so a count of 0 for `sub/ONE.TXT` shows that the path was not simply stripped.
    for (std::string_view pattern : {"C:*.*", "..\\*.*", "../*.*", "sub/ONE.TXT", "/etc/*"}) {
        const auto result = list(search, {pattern});
        EXPECT_EQ("End of list: 0 File(s) found\r\n", result.output) << pattern;
        EXPECT_EQ(0, result.code);
    }
    EXPECT_TRUE(search.listed.empty());
}

TEST(Lister, SaysSoWhenThereIsNoOfferDirectory)
{
    platform::FakeDirectorySearch search;
    // A missing directory is answered with its own sentence and no count line, still with code 0.
    const auto result = list(search, {"*.*"}, std::nullopt);
    EXPECT_EQ("SERVINDIR is not set: there is no offer directory to list.\r\n", result.output);
    EXPECT_EQ(0, result.code);
    EXPECT_TRUE(search.listed.empty());
}

TEST(Lister, AnOfferDirectoryThatCannotBeReadIsToldToTheOperatorOnly)
{
    platform::FakeDirectorySearch search;
    search.directories["/offer"] = {"ONE.TXT"};
    const auto readable = list(search, {"*.*"});
    EXPECT_EQ("", readable.operator_log);

    // The fake has no entry for "/gone", so the search fails and its reason ends up in the log.
    const auto result = list(search, {"*.*"}, "/gone");
    EXPECT_EQ("End of list: 0 File(s) found\r\n", result.output);
    EXPECT_EQ(0, result.code);
    EXPECT_EQ("lismet: cannot read the offer directory '/gone': No such file or directory\n", result.operator_log);
}

TEST(Lister, ListsEveryMatchBeyondTheOldTableSize)
{
    // More names than the old table held, and than one batch of lines, offered in reverse.
    platform::FakeDirectorySearch search;
    auto& names = search.directories["/offer"];
    std::string expected;
    // 2100 names fill two batches of 1024 lines and leave 52 for the last, partly filled one, so
    // both writes of `print_names` are used.
    for (int i = 0; i < 2100; ++i) {
        std::array<char, 16> name{};
        // The names go in from F3099 down to F1000 while the expected lines go up from F1000. All
        // have four digits, so byte order and numeric order agree.
        std::snprintf(name.data(), name.size(), "F%d.DAT", 3099 - i);
        names.emplace_back(name.data());
        std::array<char, 16> line{};
        // The F and a number padded to 7 fill the 8 columns of the base. With the extension, CR LF
        // and the terminator this takes 15 of the 16 bytes.
        std::snprintf(line.data(), line.size(), "F%-7d.DAT\r\n", 1000 + i);
        expected += line.data();
    }
    EXPECT_EQ(expected + "End of list: 2100 File(s) found\r\n", list(search, {"*.DAT"}).output);
}

} // namespace
} // namespace dirlist
