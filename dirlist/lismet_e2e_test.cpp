// Runs the built lismet over real offer directories and compares its output byte for byte.
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// Gives each test its own scratch directory, handed to the program through SERVINDIR. The program
// reads the directory when it is launched, so a test creates its files with `file` before it calls
// `lismet`.
class Lismet : public ::testing::Test {
protected:
    void file(const std::string& name) { write_file(offer.path + "/" + name, "data"); }
    // Sets SERVINDIR to the fixture's own directory; a test that needs another value, or none,
    // calls `run_program` itself.
    test_support::ProgramResult lismet(const std::vector<std::string>& args)
    {
        return run_program(LISMET_PROGRAM, args, {{"SERVINDIR", offer.path}});
    }
    ScratchDir offer;
};

// Eleven files and two directories give six lines. Two bases are longer than 8, `.profile` has no
// base and `two.dots.txt` has two dots, so none of these four is an 8.3 name. `same.bin` and
// `SAME.BIN` fold to the same name and count once.
TEST_F(Lismet, ListsTheHostDirectoryAsDosWould)
{
    file("readme");
    file("Notes.txt");
    file("ab-x.txt");
    file("AB.TXT");
    file("long file name.txt");
    file("LONGNAME1.TXT");
    file(".profile");
    file("two.dots.txt");
    file("same.bin");
    file("SAME.BIN");
    file("zoo.txt");
    ASSERT_TRUE(test_support::make_directory(offer.path + "/SUBDIR"));
    ASSERT_TRUE(test_support::make_directory(offer.path + "/DIR.TXT"));

    const auto result = lismet({"*.*"});
    // AB-X comes before AB because '-' (0x2D) sorts before the dot (0x2E) that ends the shorter
    // base.
    EXPECT_EQ("AB-X    .TXT\r\n"
              "AB      .TXT\r\n"
              "NOTES   .TXT\r\n"
              "README  .   \r\n"
              "SAME    .BIN\r\n"
              "ZOO     .TXT\r\n"
              "End of list: 6 File(s) found\r\n",
              result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST_F(Lismet, SymbolicLinksCountByTheirTarget)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs symbolic links, which MinGW's C++ library cannot make";
    }
    file("AB.TXT");
    ASSERT_TRUE(test_support::make_directory(offer.path + "/SUBDIR"));
    // The targets are relative, so the host resolves them from the directory that holds the link.
    ASSERT_TRUE(test_support::make_symlink("AB.TXT", offer.path + "/LINK.TXT"));
    ASSERT_TRUE(test_support::make_symlink("SUBDIR", offer.path + "/TODIR.TXT"));
    ASSERT_TRUE(test_support::make_symlink("GONE.TXT", offer.path + "/BROKEN.TXT"));
    // The link to a file is listed under its own name. The link to a directory and the one whose
    // target does not exist are left out, of the lines and of the count.
    EXPECT_EQ("AB      .TXT\r\nLINK    .TXT\r\nEnd of list: 2 File(s) found\r\n", lismet({"*.*"}).output);
}

TEST_F(Lismet, PatternsFollowTheDosTemplate)
{
    file("README");
    file("FIL.TXT");
    file("FILE.TXT");
    file("LONGNAME.TXT");
    // A pattern without a dot asks for an empty extension, so `*` finds README and none of the
    // .TXT files.
    EXPECT_EQ("README  .   \r\nEnd of list: 1 File(s) found\r\n", lismet({"*"}).output);
    // A `?` at the end of the base also matches no character at all: FIL.TXT is found as well as
    // FILE.TXT. The lower-case pattern matches upper-case names.
    EXPECT_EQ("FIL     .TXT\r\nFILE    .TXT\r\nEnd of list: 2 File(s) found\r\n", lismet({"fil?.txt"}).output);
    // The base of the pattern is cut to 8 characters, so LONGNAME1.TXT finds LONGNAME.TXT.
    EXPECT_EQ("LONGNAME.TXT\r\nEnd of list: 1 File(s) found\r\n", lismet({"LONGNAME1.TXT"}).output);
}

TEST_F(Lismet, UsageAndRefusalsEndWithCodeZero)
{
    file("README");
    // `?` wins even when a pattern follows it. The last three patterns hold a '/', a ':' or a '\'
    // and are refused before the search; if only the drive were dropped from `C:*.*`, README would
    // be counted and the line would show 1.
    const struct {
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {{}, "USAGE: LISMET <*.*>\r\n"},
        {{"?", "*.*"}, "USAGE: LISMET <*.*>\r\n"},
        {{"../*"}, "End of list: 0 File(s) found\r\n"},
        {{"C:*.*"}, "End of list: 0 File(s) found\r\n"},
        {{"..\\*.*"}, "End of list: 0 File(s) found\r\n"},
    };
    for (const auto& c : cases) {
        const auto result = lismet(c.args);
        EXPECT_EQ(c.output, result.output);
        EXPECT_EQ(0, result.exit_code);
    }
}

TEST_F(Lismet, MissingOrUnsetDirectory)
{
    file("README");
    // Both failures look the same on standard output, an empty listing; only standard error tells
    // them apart.
    for (const auto& [directory, reason] :
         {std::pair<std::string, std::string>{offer.path + "/absent", "No such file or directory"},
          {offer.path + "/README", "Not a directory"}}) {
        const auto result = run_program(LISMET_PROGRAM, {"*.*"}, {{"SERVINDIR", directory}});
        EXPECT_EQ("End of list: 0 File(s) found\r\n", result.output);
        EXPECT_EQ("lismet: cannot read the offer directory '" + directory + "': " + reason + "\n", result.error);
        EXPECT_EQ(0, result.exit_code);
    }
    // The counter-check: a readable directory leaves standard error empty.
    EXPECT_EQ("", lismet({"*.*"}).error);
    test_support::ProgramResult result;
    // An empty SERVINDIR gives the same answer as an absent one, and the run ends there, without a
    // count line.
    for (const auto& environment : {std::map<std::string, std::string>{}, {{"SERVINDIR", ""}}}) {
        result = run_program(LISMET_PROGRAM, {"*.*"}, environment);
        EXPECT_EQ("SERVINDIR is not set: there is no offer directory to list.\r\n", result.output);
        EXPECT_EQ(0, result.exit_code);
    }
}

TEST_F(Lismet, AnOfferDirectoryItMayNotReadIsListedEmptyAndToldToTheOperator)
{
    using std::filesystem::perms;
    file("README");
    const std::map<std::string, std::string> environment{{"SERVINDIR", offer.path}};
    // As a station's own user runs it: to the superuser every directory is open.
    std::filesystem::permissions(offer.path, perms::owner_all | perms::group_read | perms::group_exec
                                                 | perms::others_read | perms::others_exec);
    // The result is empty when the host cannot start the program as another user; the test is then
    // skipped.
    const auto readable = test_support::run_unprivileged(LISMET_PROGRAM, {"*.*"}, environment);
    if (!readable) {
        GTEST_SKIP() << "runs as an unprivileged user, and cannot here: " << test_support::unprivileged_unavailable();
    }
    // Shows that the unprivileged run can list the directory at first, so that the empty listing
    // below comes from the changed permissions alone.
    ASSERT_EQ("README  .   \r\nEnd of list: 1 File(s) found\r\n", readable->output) << readable->error;

    // Execute without read lets a user pass through the directory but not list its names.
    std::filesystem::permissions(offer.path, perms::owner_exec | perms::group_exec | perms::others_exec);
    const auto result = test_support::run_unprivileged(LISMET_PROGRAM, {"*.*"}, environment);
    // Restored before the checks, because a failing ASSERT leaves the test at once and the
    // directory would keep its narrow permissions.
    std::filesystem::permissions(offer.path, perms::owner_all);
    ASSERT_TRUE(result);
    EXPECT_EQ("End of list: 0 File(s) found\r\n", result->output);
    EXPECT_EQ("lismet: cannot read the offer directory '" + offer.path + "': Permission denied\n", result->error);
    EXPECT_EQ(0, result->exit_code);
}

TEST_F(Lismet, ListsMoreThanFiveHundredTwelveFiles)
{
    // The names run from N10000 to N10699, all of one length, so their byte order is their numeric
    // order.
    for (int i = 0; i < 700; ++i) {
        std::array<char, 16> name{};
        std::snprintf(name.data(), name.size(), "N%d", 10000 + i);
        file(name.data());
    }
    const auto result = lismet({"N*"});
    EXPECT_EQ(0u, result.output.find("N10000  .   \r\n"));
    // A line is 8 + 1 + 3 columns and CR LF, 14 bytes, so 700 lines take 9800. With the first and
    // last names also checked, a lost or extra line would show.
    EXPECT_EQ(700u * 14 + std::string("End of list: 700 File(s) found\r\n").size(), result.output.size());
    EXPECT_NE(std::string::npos, result.output.find("N10699  .   \r\nEnd of list: 700 File(s) found\r\n"));
}

} // namespace
