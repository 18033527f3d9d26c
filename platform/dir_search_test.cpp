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

Names dos_names(const SearchResult& result)
{
    Names names;
    for (const auto& found : result.files) {
        names.push_back(found.dos_name);
    }
    return names;
}

// A real scratch directory, removed with everything in it afterwards.
class HostDirectory : public ::testing::Test {
protected:
    void file(const std::string& name, const std::string& content = "x")
    {
        test_support::write_file(join_path(root, name), content);
    }
    void subdirectory(const std::string& name) { ASSERT_TRUE(test_support::make_directory(join_path(root, name))); }
    void link(const std::string& target, const std::string& name)
    {
        ASSERT_TRUE(test_support::make_symlink(target, join_path(root, name)));
    }
    Names find(const std::string& pattern) { return dos_names(search.find_files(root, pattern)); }

    test_support::ScratchDir scratch;
    const std::string root = scratch.path;
    HostDirectorySearch search;
};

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
    EXPECT_EQ((Names{"README"}), find("*"));
    EXPECT_EQ((Names{"ABCDEFGH.TXT", "FILE.TXT"}), find("*.TXT"));
}

TEST_F(HostDirectory, MatchesAsDos)
{
    file("FIL.TXT");
    file("FILE.TXT");
    file("FILES.TXT");
    file("LONGNAME.TXT");
    EXPECT_EQ((Names{"FIL.TXT", "FILE.TXT"}), find("fil?.txt"));
    EXPECT_EQ((Names{"LONGNAME.TXT"}), find("LONGNAME1.TXT"));
    EXPECT_EQ((Names{"FILE.TXT"}), find("file.txt"));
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
    EXPECT_EQ((std::vector<FoundFile>{{"DATA.BIN", "DATA.BIN"}}), search.find_files(root, "*.*").files);
    EXPECT_EQ((std::vector<FoundFile>{{"DATA.BIN", "DATA.BIN"}}), search.find_files(root, "data.BIN").files);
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
    EXPECT_EQ((Names{"TARGET.TXT", "TOFILE.TXT"}), find("*.TXT"));
}

TEST_F(HostDirectory, EachMatchCarriesTheHostNameItWasFoundUnder)
{
    file("File.Txt");
    file("readme");
    subdirectory("sub");
    EXPECT_EQ((std::vector<FoundFile>{{"FILE.TXT", "File.Txt"}, {"README", "readme"}}),
              search.find_files(root, "*.*").files);
    EXPECT_EQ((std::vector<FoundFile>{{"FILE.TXT", "File.Txt"}}), search.find_files(root, "FILE.TXT").files);
    EXPECT_EQ(Names{}, find("SUB"));
}

TEST_F(HostDirectory, MissingDirectoryGivesNoNamesAndTheReason)
{
    const auto result = search.find_files(join_path(root, "absent"), "*.*");
    EXPECT_EQ(Names{}, dos_names(result));
    EXPECT_EQ("No such file or directory", result.failure);
    EXPECT_EQ("", search.find_files(root, "*.*").failure);
}

TEST(OrderFoundFiles, SortsByDosNameAndKeepsTheSmallestHostName)
{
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
    EXPECT_EQ((Names{"AB", "AB-X.TXT", "AB.TXT", "AB1.TXT", "Z.TXT", "\x80.TXT"}), names);
}

TEST(FakeDirectory, SearchesItsListsUnderTheDosRulesAndRecordsTheSearches)
{
    FakeDirectorySearch fake;
    fake.directories["/offer"] = {"README.TXT", "a.b", "DATA", "A.B", "long name.txt"};
    EXPECT_EQ((std::vector<FoundFile>{{"A.B", "A.B"}, {"DATA", "DATA"}, {"README.TXT", "README.TXT"}}),
              fake.find_files("/offer", "*.*").files);
    EXPECT_EQ((Names{"README.TXT"}), dos_names(fake.find_files("/offer", "*.T*")));
    EXPECT_EQ(Names{}, dos_names(fake.find_files("/elsewhere", "*.*")));
    EXPECT_EQ((std::vector<FakeDirectorySearch::Search>{{"/offer", "*.*"}, {"/offer", "*.T*"}, {"/elsewhere", "*.*"}}),
              fake.searched);
}

TEST(Paths, Join)
{
    EXPECT_EQ("/srv/offer/FILE.TXT", join_path("/srv/offer", "FILE.TXT"));
}

} // namespace
} // namespace platform
