#include "platform/dir_search.h"
#include "platform/fake/fake_directory.h"
#include "platform/path.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using Names = std::vector<std::string>;

// A real scratch directory, removed with everything in it afterwards.
class HostDirectory : public ::testing::Test {
protected:
    void file(const std::string& name, const std::string& content = "x")
    {
        test_support::write_file(join_path(root, name), content);
    }
    void subdirectory(const std::string& name) { ASSERT_EQ(0, ::mkdir(join_path(root, name).c_str(), 0755)); }
    void link(const std::string& target, const std::string& name)
    {
        ASSERT_EQ(0, ::symlink(target.c_str(), join_path(root, name).c_str()));
    }
    Names find(const std::string& pattern) { return search.find_files(join_path(root, pattern)); }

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
    file("Data.Bin", "second");
    file("DATA.BIN", "first");
    file("data.bin", "third");
    EXPECT_EQ((Names{"DATA.BIN"}), find("*.*"));
    EXPECT_EQ(join_path(root, "DATA.BIN"), resolve_dos_path(join_path(root, "data.BIN")));
}

TEST_F(HostDirectory, SymbolicLinksCountByTheirTarget)
{
    file("TARGET.TXT");
    subdirectory("SUB");
    link("TARGET.TXT", "TOFILE.TXT");
    link("SUB", "TODIR.TXT");
    link("MISSING.TXT", "DANGLING.TXT");
    EXPECT_EQ((Names{"TARGET.TXT", "TOFILE.TXT"}), find("*.TXT"));
}

TEST_F(HostDirectory, MissingDirectoryGivesNoNames)
{
    EXPECT_EQ(Names{}, search.find_files(join_path(root, "absent/*.*")));
}

TEST_F(HostDirectory, ResolvesTheRequestedCase)
{
    file("FILE.TXT");
    subdirectory("sub");
    EXPECT_EQ(join_path(root, "FILE.TXT"), resolve_dos_path(join_path(root, "file.txt")));
    EXPECT_EQ(join_path(root, "nothing.txt"), resolve_dos_path(join_path(root, "nothing.txt")));
    EXPECT_EQ(join_path(root, "SUB"), resolve_dos_path(join_path(root, "SUB")));
}

TEST(FakeDirectory, SearchesItsListsAndRecordsThePaths)
{
    FakeDirectorySearch fake;
    fake.directories["/offer"] = {"README.TXT", "A.B", "DATA"};
    EXPECT_EQ((Names{"A.B", "DATA", "README.TXT"}), fake.find_files("/offer/*.*"));
    EXPECT_EQ((Names{"README.TXT"}), fake.find_files("/offer/*.T*"));
    EXPECT_EQ(Names{}, fake.find_files("/elsewhere/*.*"));
    EXPECT_EQ((Names{"/offer/*.*", "/offer/*.T*", "/elsewhere/*.*"}), fake.searched);
}

TEST(Paths, JoinAndSplit)
{
    EXPECT_EQ("/srv/offer/FILE.TXT", join_path("/srv/offer", "FILE.TXT"));
    const auto split = split_last_component("/srv/offer/*.*");
    EXPECT_EQ("/srv/offer", split.directory);
    EXPECT_EQ("*.*", split.name);
    EXPECT_EQ("/", split_last_component("/X").directory);
    EXPECT_EQ(".", split_last_component("X").directory);
}

} // namespace
} // namespace platform
