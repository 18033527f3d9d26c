/*
 * Checks the DOS search rules at three levels: against real files in a scratch directory, on the
 * ordering function alone, and against a fake directory held in memory. The fixture's helpers
 * create entries and search them through the host implementation, while the fake also records
 * which directories were listed. Expected lists are written in sorted order, so comparing them
 * checks the order as well as the contents.
 */
#include "platform/dir_search.h"
#include "platform/fake/fake_directory.h"
#include "platform/path.h"
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Names = std::vector<std::string>;

Names dos_names(const std::vector<FoundFile>& files)
{
    Names names;
    for (const auto& found : files) {
        names.push_back(found.dos_name);
    }
    return names;
}

// What a search that is to succeed found; none, and the test failed, when it did not succeed.
std::vector<FoundFile> found_files(DirectorySearch& search, const std::string& directory, const std::string& pattern)
{
    auto result = find_files(search, directory, pattern);
    if (!result) {
        // `ADD_FAILURE` marks the test failed but does not stop it, so an empty list is returned
        // for the caller's own comparison to go on with.
        ADD_FAILURE() << "search of " << directory << " failed: " << result.error().reason;
        return {};
    }
    return std::move(*result);
}

// A real scratch directory, removed with everything in it afterwards.
class HostDirectory : public ::testing::Test {
protected:
    void file(const std::string& name, const std::string& content = "x")
    {
        test_support::write_file(join_path(root, name), content);
    }
    // A failed `ASSERT_TRUE` leaves only this helper; the test that called it is marked failed but
    // runs on.
    void subdirectory(const std::string& name) { ASSERT_TRUE(test_support::make_directory(join_path(root, name))); }
    void link(const std::string& target, const std::string& name)
    {
        ASSERT_TRUE(test_support::make_symlink(target, join_path(root, name)));
    }
    std::vector<FoundFile> files(const std::string& pattern) { return found_files(search, root, pattern); }
    Names find(const std::string& pattern) { return dos_names(files(pattern)); }

    // Declared before `root`, which is initialised from its path: members are initialised in the
    // order of declaration.
    test_support::ScratchDir scratch;
    const std::string root = scratch.path;
    HostDirectorySearch search;
};

// The left-out files each break the 8.3 form: nine characters before the dot, a space, nothing
// before the dot, two dots. The two subdirectories have valid names, so they are dropped for being
// directories and not by the name check.
TEST_F(HostDirectory, ListsOrdinary83FilesUpperCasedAndSorted)
{
    file("readme");
    file("File.Txt");
    file("A.B");
    file("ABCDEFGH.TXT");
    file("longname1.txt");
    file("my file.txt");
    file(".hidden");
    file("a.b.c");
    subdirectory("SUBDIR");
    subdirectory("DIR.TXT");
    EXPECT_EQ((Names{"A.B", "ABCDEFGH.TXT", "FILE.TXT", "README"}), find("*.*"));
    // Without a dot the pattern asks for an empty extension, so only README fits, unlike with
    // "*.*".
    EXPECT_EQ((Names{"README"}), find("*"));
    EXPECT_EQ((Names{"ABCDEFGH.TXT", "FILE.TXT"}), find("*.TXT"));
}

TEST_F(HostDirectory, MatchesAsDos)
{
    file("FIL.TXT");
    file("FILE.TXT");
    file("FILES.TXT");
    file("LONGNAME.TXT");
    // A "?" also matches the blank after a shorter name, so FIL.TXT is found; FILES.TXT has a
    // fifth character the pattern leaves no room for.
    EXPECT_EQ((Names{"FIL.TXT", "FILE.TXT"}), find("fil?.txt"));
    // The template holds eight characters before the dot, so the ninth, "1", is cut off and
    // LONGNAME.TXT matches.
    EXPECT_EQ((Names{"LONGNAME.TXT"}), find("LONGNAME1.TXT"));
    EXPECT_EQ((Names{"FILE.TXT"}), find("file.txt"));
    // These two patterns must give an empty result, not an error: `found_files` would fail the
    // test on an error.
    EXPECT_EQ(Names{}, find("FILE..TXT"));
    EXPECT_EQ(Names{}, find(""));
}

TEST_F(HostDirectory, NamesThatFoldTogetherAppearOnce)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs names that differ only in case side by side, which Windows file systems refuse";
    }
    file("Data.Bin", "second");
    file("DATA.BIN", "first");
    file("data.bin", "third");
    // All three entries fold to DATA.BIN. The all-capitals host name is kept because capitals sort
    // before small letters byte-wise ('A' is 0x41, 'a' is 0x61), whatever order the directory
    // lists them in.
    EXPECT_EQ((std::vector<FoundFile>{{"DATA.BIN", "DATA.BIN"}}), files("*.*"));
    EXPECT_EQ((std::vector<FoundFile>{{"DATA.BIN", "DATA.BIN"}}), files("data.BIN"));
}

TEST_F(HostDirectory, NamesThatAreDevicesOnWindowsAreFilesHere)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "Windows leaves such names out (HostDirectoryOnWindows.NamesThatAreDevicesAreNotFound)";
    }
    for (const char* name : {"NUL", "con.txt", "COM1"}) {
        file(name);
    }
    EXPECT_EQ((Names{"COM1", "CON.TXT", "NUL"}), find("*.*"));
}

TEST_F(HostDirectory, SymbolicLinksCountByTheirTarget)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs symbolic links, which MinGW's C++ library cannot make";
    }
    file("TARGET.TXT");
    subdirectory("SUB");
    link("TARGET.TXT", "TOFILE.TXT");
    link("SUB", "TODIR.TXT");
    link("MISSING.TXT", "DANGLING.TXT");
    // Every link name matches the pattern, so the target alone decides: a file is found, while a
    // directory or a missing target is not.
    EXPECT_EQ((Names{"TARGET.TXT", "TOFILE.TXT"}), find("*.TXT"));
}

TEST_F(HostDirectory, EachMatchCarriesTheHostNameItWasFoundUnder)
{
    file("File.Txt");
    file("readme");
    subdirectory("sub");
    // The DOS name is folded but the host name keeps its case, since a case-sensitive file system
    // opens the file only by its exact name.
    EXPECT_EQ((std::vector<FoundFile>{{"FILE.TXT", "File.Txt"}, {"README", "readme"}}), files("*.*"));
    EXPECT_EQ((std::vector<FoundFile>{{"FILE.TXT", "File.Txt"}}), files("FILE.TXT"));
    // The pattern matches the name "sub" once folded, yet the entry is a directory and stays out.
    EXPECT_EQ(Names{}, find("SUB"));
}

TEST_F(HostDirectory, ADirectoryThatCannotBeListedIsTheFailureWithTheReason)
{
    file("PLAIN.TXT");
    for (const auto& [directory, reason] :
         {std::pair<std::string, std::string>{join_path(root, "absent"), "No such file or directory"},
          {join_path(root, "PLAIN.TXT"), "Not a directory"}}) {
        // Calls `find_files` directly, as `found_files` would report the expected error as a test
        // failure.
        const auto result = find_files(search, directory, "*.*");
        ASSERT_FALSE(result.ok()) << directory;
        EXPECT_EQ(ErrorKind::system, result.error().kind);
        EXPECT_EQ(reason, result.error().reason);
    }
}

TEST(OrderFoundFiles, SortsByDosNameAndKeepsTheSmallestHostName)
{
    // The three B.TXT entries are neither adjacent nor in order, so they collapse to one only if
    // sorting comes first. "B.txt" wins over "b.TXT" and "b.txt" on its first byte, 0x42 against
    // 0x62.
    std::vector<FoundFile> files{{"B.TXT", "b.txt"}, {"A", "a"}, {"B.TXT", "B.txt"}, {"AB", "AB"}, {"B.TXT", "b.TXT"}};
    order_found_files(files);
    EXPECT_EQ((std::vector<FoundFile>{{"A", "a"}, {"AB", "AB"}, {"B.TXT", "B.txt"}}), files);
}

TEST(OrderFoundFiles, SortsOnTheWholeNameByteWise)
{
    // The dot counts as 0x2E, a prefix sorts first, bytes from 0x80 on after the letters.
    std::vector<FoundFile> files;
    for (const char* name : {"\x80.TXT", "AB1.TXT", "Z.TXT", "AB.TXT", "AB", "AB-X.TXT"}) {
        files.push_back({name, name});
    }
    order_found_files(files);
    Names names;
    for (const auto& found : files) {
        names.push_back(found.dos_name);
    }
    // After the shared "AB" the next byte decides: none, then '-' (0x2D), '.' (0x2E) and '1'
    // (0x31). The name starting with 0x80 comes last because `std::string` compares bytes as
    // unsigned.
    EXPECT_EQ((Names{"AB", "AB-X.TXT", "AB.TXT", "AB1.TXT", "Z.TXT", "\x80.TXT"}), names);
}

TEST(FindDosNames, TheNamesOfFindFilesInTheSameOrder)
{
    // Fixed keys padded with NUL: a prefix sorts first, bytes from 0x80 on after the letters,
    // names that fold together appear once.
    FakeDirectorySearch fake;
    // "ab" and "Ab" fold together, as do "AB.TXT" and "aB.txt", and "long name.txt" is no 8.3
    // name, so eleven entries give eight names. The 0xFF name fills all 12 bytes of the key,
    // leaving no NUL for `text()` to stop at.
    fake.directories["/offer"] = {"\x80.TXT",
                                  "ab1.txt",
                                  "Z.TXT",
                                  "AB.TXT",
                                  "ab",
                                  "AB-X.TXT",
                                  "Ab",
                                  "aB.txt",
                                  "long name.txt",
                                  "ABCDEFGH.TXT",
                                  "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF.\xFF\xFF\xFF"};
    const auto found = find_dos_names(fake, "/offer", "*.*");
    ASSERT_TRUE(found.ok());
    Names names;
    for (const auto& name : *found) {
        names.push_back(std::string(name.text()));
    }
    EXPECT_EQ((Names{"AB", "AB-X.TXT", "AB.TXT", "AB1.TXT", "ABCDEFGH.TXT", "Z.TXT", "\x80.TXT",
                     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF.\xFF\xFF\xFF"}),
              names);
    // Both searches must agree, although one sorts strings and the other compares fixed keys as
    // numbers.
    EXPECT_EQ(dos_names(found_files(fake, "/offer", "*.*")), names);

    const auto missing = find_dos_names(fake, "/elsewhere", "*.*");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ("No such file or directory", missing.error().reason);
}

TEST(FakeDirectory, IsSearchedUnderTheSameRulesAndRecordsTheListings)
{
    FakeDirectorySearch fake;
    fake.directories["/offer"] = {"README.TXT", "a.b", "DATA", "A.B", "long name.txt"};
    // "a.b" and "A.B" fold together and the capitalised host name is kept, as in a real directory.
    EXPECT_EQ((std::vector<FoundFile>{{"A.B", "A.B"}, {"DATA", "DATA"}, {"README.TXT", "README.TXT"}}),
              found_files(fake, "/offer", "*.*"));
    EXPECT_EQ((Names{"README.TXT"}), dos_names(found_files(fake, "/offer", "*.T*")));
    const auto missing = find_files(fake, "/elsewhere", "*.*");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ("No such file or directory", missing.error().reason);
    // A pattern that makes no template matches nothing, so no directory is listed for it.
    EXPECT_TRUE(find_files(fake, "/elsewhere", "A.B.C").ok());
    // Two searches of "/offer" and the failed one of "/elsewhere" are recorded; the search for
    // "A.B.C" adds no entry.
    EXPECT_EQ((std::vector<std::string>{"/offer", "/offer", "/elsewhere"}), fake.listed);
}

TEST(Paths, Join)
{
    // A directory given without a trailing slash gets one before the name.
    EXPECT_EQ("/srv/offer/FILE.TXT", join_path("/srv/offer", "FILE.TXT"));
}

} // namespace
} // namespace platform
