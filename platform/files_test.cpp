/*
 * Exercises the host file service against a real scratch directory, then the in-memory file and
 * memory fakes. The host tests share a fixture that makes files and directories there, opens them
 * through the service and lists the directory to see what is left. Output follows one path: open
 * the directory, create the file, write, then place it or let it be destroyed. Tests that need
 * something the host may lack, such as symbolic links, UTC local time or an unprivileged user,
 * skip themselves.
 */
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_memory.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

// A real scratch directory, removed with everything in it afterwards.
class HostFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return join_path(scratch.path, name); }
    void file(const std::string& name, const std::string& content) { test_support::write_file(path(name), content); }
    // A failed ASSERT in a helper returns from the helper only; the test that called it goes on,
    // marked as failed.
    void set_mtime(const std::string& name, std::time_t when)
    {
        ASSERT_TRUE(test_support::set_modified(path(name), when));
    }
    void directory(const std::string& name) { ASSERT_TRUE(test_support::make_directory(path(name))); }
    std::string content(const std::string& name) const { return test_support::read_file(path(name)); }
    std::vector<std::string> names() const { return test_support::list_directory(scratch.path); }
    // The whole file, read a few bytes at a time; every read must succeed.
    static std::string read_all(InputFile& input)
    {
        std::string bytes;
        // Smaller than most of the contents used here, so that one file takes several reads: 11
        // bytes cannot come in fewer than two.
        unsigned char buffer[7];
        for (;;) {
            const auto got = input.read(buffer);
            if (!got) {
                // Fatal assertions need a function returning void, so the failure is added by hand
                // and the bytes read so far are returned.
                ADD_FAILURE() << got.error().reason;
                return bytes;
            }
            if (*got == 0) {
                return bytes;
            }
            bytes.append(reinterpret_cast<const char*>(buffer), *got);
        }
    }

    // The output directory `where`, opened for a run whose input is elsewhere.
    std::unique_ptr<OutputDirectory> output_directory(const std::string& where)
    {
        // "/" serves as the input directory because it is never the scratch directory, so the
        // check for writing into the input directory does not get in the way.
        auto opened = files.open_output_directory(where, "/");
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().reason);
        // Null after a failure, which is why callers check the pointer before using it.
        return opened ? std::move(*opened) : nullptr;
    }
    static std::unique_ptr<OutputFile> create(OutputDirectory& directory, std::string_view name)
    {
        auto created = directory.create_output(name, 16384);
        EXPECT_TRUE(created) << name << ": " << (created ? "" : created.error().reason);
        return created ? std::move(*created) : nullptr;
    }

    test_support::ScratchDir scratch;
    HostFileService files;
};

TEST_F(HostFiles, OpensTheFileOfExactlyThatNameAsRawBytes)
{
    // The length is given because the content holds a zero byte, at which a plain string literal
    // would be cut. The line end and the 0x1A, the DOS end-of-file mark, must come back untouched,
    // which a read in text mode would not ensure on every host.
    file("File.Txt", std::string("line\r\n\x1A\0end", 11));
    const auto input = files.open_input(path("File.Txt"));
    ASSERT_TRUE(input);
    EXPECT_EQ(11u, (*input)->length());
    EXPECT_EQ(std::string("line\r\n\x1A\0end", 11), read_all(**input));
    const auto absent = files.open_input(path("OTHER.TXT"));
    ASSERT_FALSE(absent);
    EXPECT_EQ(ErrorKind::system, absent.error().kind);
    EXPECT_EQ("No such file or directory", absent.error().reason);
}

TEST_F(HostFiles, ANameInAnotherCaseIsAnotherFile)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "Windows file systems match names ignoring case";
    }
    file("File.Txt", "x");
    EXPECT_FALSE(files.open_input(path("FILE.TXT")));
}

TEST_F(HostFiles, OnlyRegularFilesOpen)
{
    directory("DIR.TXT");
    const auto directory = files.open_input(path("DIR.TXT"));
    ASSERT_FALSE(directory);
    EXPECT_EQ(ErrorKind::not_a_file, directory.error().kind);
    EXPECT_EQ("Is a directory", directory.error().reason);
    // Runs only where a FIFO can be made. Opening one for reading in the ordinary blocking way
    // waits for a writer, so a service that did so would hang here rather than fail.
    if (test_support::make_fifo(path("FIFO.TXT"))) {
        const auto fifo = files.open_input(path("FIFO.TXT"));
        ASSERT_FALSE(fifo);
        EXPECT_EQ(ErrorKind::not_a_file, fifo.error().kind);
        EXPECT_EQ("not a regular file", fifo.error().reason);
    }
}

TEST_F(HostFiles, AFileReadsOnlyToTheLengthItHadWhenOpened)
{
    file("GROWS.BIN", "1000 bytes");
    const auto input = files.open_input(path("GROWS.BIN"));
    ASSERT_TRUE(input);
    // The new content starts with the same 10 bytes, so only the length taken at opening decides
    // what is read.
    test_support::write_file(path("GROWS.BIN"), "1000 bytes and what a writer added meanwhile");
    EXPECT_EQ("1000 bytes", read_all(**input));
}

TEST_F(HostFiles, DateAndTimeOfTheLastChangeInDosForm)
{
    if (!test_support::local_time_is_utc()) {
        GTEST_SKIP() << "needs local time in UTC, and a Windows process cannot choose its time zone";
    }
    // Opens the file anew for each stamp, so that the time set just before is the one seen.
    const auto stamp_of = [&] {
        const auto input = files.open_input(path("A.TXT"));
        EXPECT_TRUE(input);
        return (*input)->dos_date_time();
    };
    file("A.TXT", "x");
    set_mtime("A.TXT", 1'700'000'000); // 2023-11-14 22:13:20 UTC
    const auto stamp = stamp_of();
    ASSERT_TRUE(stamp);
    // Years since 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5, and
    // seconds halved in the low bits: 2023 gives 43 and 20 seconds give 10.
    EXPECT_EQ((43u << 25 | 11u << 21 | 14u << 16 | 22u << 11 | 13u << 5 | 10u), *stamp);

    // The two times lie just outside the range on either side: the last second before 1980 and the
    // first after 2107.
    set_mtime("A.TXT", 315'532'799); // 1979-12-31 23:59:59
    EXPECT_FALSE(stamp_of());
    set_mtime("A.TXT", 4'354'819'200); // 2108-01-01 00:00:00
    EXPECT_FALSE(stamp_of());
}

TEST_F(HostFiles, AnOutputFileAppearsUnderItsNameOnlyWhenPlaced)
{
    // An older file under the same name shows both halves of the rule: it stays readable while the
    // new one is written, and is replaced on placing.
    file("part.p01", "old");
    const auto out = output_directory(scratch.path);
    ASSERT_NE(nullptr, out);
    auto output = create(*out, "part.p01");
    ASSERT_NE(nullptr, output);
    EXPECT_TRUE(output->write_bytes("new bytes"));
    EXPECT_EQ("old", content("part.p01"));
    // The old file and the temporary one that holds the new bytes.
    ASSERT_EQ(2u, names().size());
    EXPECT_EQ('.', names().front().front()) << "the temporary is hidden";
    EXPECT_TRUE(output->close_into_place());
    EXPECT_EQ(std::vector<std::string>{"part.p01"}, names());
    EXPECT_EQ("new bytes", content("part.p01"));
}

TEST_F(HostFiles, AnOutputFileNotPlacedLeavesNothing)
{
    const auto out = output_directory(scratch.path);
    ASSERT_NE(nullptr, out);
    // The returned pointer is a temporary, destroyed at the end of this statement, so the file is
    // given up half written without ever being placed.
    create(*out, "part.p01")->write_bytes("half");
    EXPECT_EQ(std::vector<std::string>{}, names());

    // A directory that is not empty cannot be replaced by a file, so creating and writing succeed
    // and only the last step, putting the file under its name, fails.
    directory("taken.7pl");
    directory("taken.7pl/inside");
    auto output = create(*out, "taken.7pl");
    ASSERT_NE(nullptr, output);
    const auto placed = output->close_into_place();
    ASSERT_FALSE(placed);
    EXPECT_EQ(ErrorKind::system, placed.error().kind) << "the file was written whole; it could not be placed";
    EXPECT_EQ(std::vector<std::string>{"taken.7pl"}, names());

    // Not one of these is a single component naming a file. The last would land in a directory
    // that does exist, so it is the form of the name, not a missing directory, that must refuse
    // it.
    for (const char* name : {"", ".", "..", "taken.7pl/part.p01"}) {
        const auto refused = out->create_output(name, 16384);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ("Invalid argument", refused.error().reason) << name;
    }
    EXPECT_EQ(std::vector<std::string>{"taken.7pl"}, names());
}

TEST_F(HostFiles, AnOutputDirectoryWithoutWritePermissionIsRefused)
{
    using std::filesystem::perms;
    directory("open");
    directory("locked");
    // Others need to read and pass through the scratch directory, or the unprivileged user could
    // not reach the two directories inside and both would be refused.
    std::filesystem::permissions(scratch.path, perms::owner_all | perms::group_read | perms::group_exec
                                                   | perms::others_read | perms::others_exec);
    std::filesystem::permissions(path("open"), perms::all);
    // Only the write bits go, so the directory can still be entered and the refusal comes from the
    // missing write permission alone.
    std::filesystem::permissions(path("locked"), perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
    // As a station's own user would run it: the superuser may write into any directory.
    const auto seen = test_support::as_unprivileged_user([&] {
        std::string outcomes;
        for (const char* name : {"open", "locked"}) {
            const auto opened = files.open_output_directory(path(name), "/");
            outcomes += std::string(name) + ": " + (opened ? "opened" : opened.error().reason) + "\n";
        }
        return outcomes;
    });
    if (!seen) {
        GTEST_SKIP() << "runs as an unprivileged user, and cannot here: " << test_support::unprivileged_unavailable();
    }
    EXPECT_EQ("open: opened\nlocked: Permission denied\n", *seen);
}

TEST_F(HostFiles, ALinkPlantedAtTheTemporaryNameIsNotFollowed)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs symbolic links, which MinGW's C++ library cannot make";
    }
    // Someone who can write into the output directory plants a link at the name this process
    // would first give the temporary of a.7pl, pointing at a file of someone else's.
    file("victim", "not yours");
    // For process 4321 this is ".a.7pl.4321-0". It has to follow the way the host service names
    // its temporaries, or the planted link is never met.
    const std::string planted = "." + std::string("a.7pl") + "." + std::to_string(::getpid()) + "-0";
    ASSERT_TRUE(test_support::make_symlink(path("victim"), path(planted)));
    const auto out = output_directory(scratch.path);
    ASSERT_NE(nullptr, out);
    auto output = create(*out, "a.7pl");
    ASSERT_NE(nullptr, output);
    EXPECT_TRUE(output->write_bytes("part bytes"));
    EXPECT_TRUE(output->close_into_place());
    // Had the link been followed, the bytes would have ended up in the victim. The placed file
    // must also be a file of its own, not the link renamed.
    EXPECT_EQ("not yours", content("victim"));
    EXPECT_EQ("part bytes", content("a.7pl"));
    EXPECT_FALSE(std::filesystem::is_symlink(path("a.7pl")));
    EXPECT_TRUE(std::filesystem::is_symlink(path(planted))) << "what was planted stays as it was";
}

TEST_F(HostFiles, TheOutputDirectoryIsTheOneOpenedWhateverLaterTakesItsPath)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs symbolic links, which MinGW's C++ library cannot make";
    }
    directory("first");
    directory("second");
    // A relative target is resolved from the directory that holds the link, so "out" leads to
    // "first" beside it.
    ASSERT_TRUE(test_support::make_symlink("first", path("out")));
    const auto out = output_directory(path("out"));
    ASSERT_NE(nullptr, out);
    // Removes the link itself, not the directory it points to; the directory opened above stays
    // where it was.
    ASSERT_TRUE(std::filesystem::remove(path("out")));
    ASSERT_TRUE(test_support::make_symlink("second", path("out")));
    // Created only after the path was switched, so a service that went back to the path would put
    // the file into "second".
    ASSERT_TRUE(create(*out, "a.7pl")->close_into_place());
    EXPECT_EQ(std::vector<std::string>{"a.7pl"}, test_support::list_directory(path("first")));
    EXPECT_EQ(std::vector<std::string>{}, test_support::list_directory(path("second")));
}

TEST_F(HostFiles, AnOutputDirectoryThatCannotServeIsRefusedWithTheReason)
{
    directory("in");
    file("plain", "");
    constexpr const char* the_input = "it is the directory the input comes from";
    struct Case {
        std::string directory;
        ErrorKind kind;
        const char* reason;
    };
    std::vector<Case> cases = {
        {path("in"), ErrorKind::is_input_directory, the_input},
        {path("in/."), ErrorKind::is_input_directory, the_input},
        {path("absent"), ErrorKind::system, "No such file or directory"},
        {path("plain"), ErrorKind::system, "Not a directory"},
    };
    if (test_support::make_symlink("in", path("alias"))) {
        cases.push_back({path("alias"), ErrorKind::is_input_directory, the_input});
    }
    for (const auto& c : cases) {
        const auto opened = files.open_output_directory(c.directory, path("in"));
        ASSERT_FALSE(opened) << c.directory;
        EXPECT_EQ(c.kind, opened.error().kind) << c.directory;
        EXPECT_EQ(c.reason, opened.error().reason) << c.directory;
    }
}

TEST_F(HostFiles, ADirectoryOfAnotherFileSystemIsNotTheInputDirectoryForItsInodeNumberAlone)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "Windows gives directories no inode numbers to mistake";
    }
    // The roots of file systems often share an inode number (1 or 2) on different devices.
    const std::vector<std::string> roots{"/", "/proc", "/sys", "/dev", "/dev/shm", "/run", "/tmp", scratch.path};
    std::size_t pairs = 0;
    for (const auto& output : roots) {
        // Pairs every directory with every other, in both roles. A pair counts only when the inode
        // numbers agree and the devices differ; a directory paired with itself has one device and
        // is passed over.
        for (const auto& input : roots) {
            struct stat output_status {};
            struct stat input_status {};
            if (::stat(output.c_str(), &output_status) != 0 || ::stat(input.c_str(), &input_status) != 0
                || output_status.st_ino != input_status.st_ino || output_status.st_dev == input_status.st_dev) {
                continue;
            }
            ++pairs;
            // `opened` is destroyed at the end of each turn, so the directory is let go before the
            // next pair may open it again.
            const auto opened = files.open_output_directory(output, input);
            // Opening may well fail for other reasons, such as a directory that cannot be written,
            // so only the mistaken kind counts as a failure.
            EXPECT_TRUE(opened || opened.error().kind != ErrorKind::is_input_directory)
                << output << " taken for " << input;
        }
    }
    if (pairs == 0) {
        GTEST_SKIP() << "no two of these directories share an inode number on different devices here";
    }
}

TEST_F(HostFiles, AWriteBeyondTheFileSizeLimitFailsAndLeavesNothing)
{
    const auto out = output_directory(scratch.path);
    ASSERT_NE(nullptr, out);
    // Declared outside the block so that the result outlives both the limit and the output file.
    Status placed;
    {
        // Holds until the end of the block. The output file is declared later and so destroyed
        // earlier, while the limit is still in force.
        const test_support::FileSizeLimit limit(1000);
        if (!limit.active) {
            GTEST_SKIP() << "needs a file size limit, which only POSIX hosts have";
        }
        auto output = create(*out, "big.p01");
        ASSERT_NE(nullptr, output);
        // The 5000 bytes fit the buffer of 16384, so the write itself may not fail yet. Its answer
        // is left unchecked; the failure has to show when the file is closed.
        output->write_bytes(std::string(5000, 'x'));
        placed = output->close_into_place();
    }
    ASSERT_FALSE(placed);
    EXPECT_EQ(ErrorKind::write_failed, placed.error().kind);
    EXPECT_EQ("File too large", placed.error().reason);
    EXPECT_EQ(std::vector<std::string>{}, names());
}

TEST(FakeFiles, InjectsFaultsAndKeepsWhatWasPlaced)
{
    FakeFileService fake;
    // No date can be had, and the read after the last byte fails instead of reporting the end.
    fake.offered["/offer/FILE.TXT"] = {"abc", std::nullopt, "Input/output error"};
    const auto input = fake.open_input("/offer/FILE.TXT");
    ASSERT_TRUE(input);
    EXPECT_EQ(3u, (*input)->length());
    EXPECT_FALSE((*input)->dos_date_time());
    unsigned char buffer[4];
    // Room for 4 bytes but only 3 to give: a short read still succeeds, and the scripted failure
    // comes with the next one.
    EXPECT_EQ(3u, *(*input)->read(buffer));
    const auto failed = (*input)->read(buffer);
    ASSERT_FALSE(failed);
    EXPECT_EQ("Input/output error", failed.error().reason);
    // Paths match exactly, so neither another case nor another directory finds the offered file.
    EXPECT_FALSE(fake.open_input("/offer/file.txt"));
    EXPECT_FALSE(fake.open_input("/elsewhere/FILE.TXT"));
    fake.not_files.insert("/offer/SUB");
    EXPECT_EQ(ErrorKind::not_a_file, fake.open_input("/offer/SUB").error().kind);

    EXPECT_EQ(ErrorKind::is_input_directory, fake.open_output_directory("/offer", "/offer").error().kind);
    fake.refuse_directory["/gone"] = "No such file or directory";
    const auto refused = fake.open_output_directory("/gone", "/offer");
    ASSERT_FALSE(refused);
    EXPECT_EQ("No such file or directory", refused.error().reason);

    const auto out = fake.open_output_directory("/out", "/offer");
    ASSERT_TRUE(out);
    // One budget covers both files: "1234" takes 4 of the 5 bytes, and "56" no longer fits in the
    // 1 that is left.
    fake.write_budget = 5;
    auto first = std::move(*(*out)->create_output("a.p01", 16384));
    EXPECT_TRUE(first->write_bytes("1234"));
    EXPECT_TRUE(first->close_into_place());
    auto second = std::move(*(*out)->create_output("a.p02", 16384));
    EXPECT_FALSE(second->write_bytes("56"));
    // The failed write is reported again on closing, and the file is not placed.
    EXPECT_EQ(ErrorKind::write_failed, second->close_into_place().error().kind);
    EXPECT_EQ((std::map<std::string, std::string>{{"/out/a.p01", "1234"}}), fake.placed);

    fake.refuse_create.insert("/out/b.7pl");
    EXPECT_FALSE((*out)->create_output("b.7pl", 16384));
    // Attempts are recorded even when refused: b.7pl appears here, as do "/offer" and "/gone" in
    // the list of directories.
    EXPECT_EQ((std::vector<std::string>{"/out/a.p01", "/out/a.p02", "/out/b.7pl"}), fake.created);
    EXPECT_EQ((std::vector<std::string>{"/offer", "/gone", "/out"}), fake.opened_directories);
}

TEST(WorkingMemory, HostAndFake)
{
    HostWorkingMemory host;
    EXPECT_TRUE(host.probe(50000));
    EXPECT_TRUE(host.reserve(16606));
    EXPECT_NE(nullptr, host.held);

    FakeWorkingMemory fake;
    fake.largest_block = 20000;
    // 50000 exceeds the block of 20000 and 16606 fits it; both sizes are recorded, the refused one
    // included.
    EXPECT_FALSE(fake.probe(50000));
    EXPECT_TRUE(fake.reserve(16606));
    EXPECT_EQ((std::vector<std::size_t>{50000, 16606}), fake.asked);
}

} // namespace
} // namespace platform
