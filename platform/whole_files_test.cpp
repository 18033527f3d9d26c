// The host's raw inputs and whole-file directories, on a real scratch directory.
#include "platform/byte_source.h"
#include "platform/path.h"
#include "platform/whole_files.h"
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

// Each test gets a fresh fixture and so its own scratch directory, which is why exact listings of
// it can be compared.
class HostWholeFilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return join_path(scratch.path, name); }
    std::vector<std::string> names() const { return test_support::list_directory(scratch.path); }
    // Opens the scratch directory, or records a failure with its reason and returns null.
    // ASSERT_TRUE cannot be used in a function that returns a value, so callers must check for
    // null before going on.
    std::unique_ptr<WholeFileDirectory> directory()
    {
        auto opened = files.open_directory(scratch.path);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().reason);
        return opened ? std::move(*opened) : nullptr;
    }
    std::time_t modified(const std::string& name) const
    {
        const std::string file = path(name);
        // Going through char8_t makes the path read as UTF-8; on Windows a plain char string would
        // be read in the active code page.
        const auto when =
            std::filesystem::last_write_time(std::filesystem::path(std::u8string(file.begin(), file.end())));
        // The file clock may count from another epoch, so the time is converted to the system
        // clock before it becomes a time_t.
        return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
    }

    test_support::ScratchDir scratch;
    HostWholeFiles files;
};

TEST_F(HostWholeFilesTest, AnInputIsReadAsRawBytes)
{
    const std::string bytes("line\r\n\x1A\0end\r", 12);
    test_support::write_file(path("capture"), bytes);
    HostByteSources sources;
    auto source = sources.open(path("capture"));
    ASSERT_TRUE(source);
    std::string read;
    // Smaller than the 12-byte file, so the content has to be joined from at least three reads
    // before the zero that marks the end.
    unsigned char buffer[5];
    for (;;) {
        const auto got = (*source)->read(buffer);
        ASSERT_TRUE(got);
        if (*got == 0) {
            break;
        }
        read.append(reinterpret_cast<const char*>(buffer), *got);
    }
    EXPECT_EQ(bytes, read);

    const auto absent = sources.open(path("absent"));
    ASSERT_FALSE(absent);
    EXPECT_EQ("No such file or directory", absent.error().reason);
    // A directory has to be refused by open itself, not by the first read.
    const auto directory = sources.open(scratch.path);
    ASSERT_FALSE(directory);
    EXPECT_EQ("Is a directory", directory.error().reason);
}

TEST_F(HostWholeFilesTest, AFileAppearsWholeWithItsDateAndAnExistingOneIsKept)
{
    // The DOS stamp holds local time, so it matches one fixed count of seconds since 1970 only
    // when local time is UTC.
    if (!test_support::local_time_is_utc()) {
        GTEST_SKIP() << "needs local time in UTC, and a Windows process cannot choose its time zone";
    }
    auto out = directory();
    ASSERT_NE(nullptr, out);
    // 2024-05-01 12:34:56 UTC, as DOS keeps it: 12:34:56 (two-second steps).
    constexpr std::uint32_t may_day = 0x58A1645C;
    ASSERT_TRUE(out->write_file("test.bin", "first", may_day, Existing::keep));
    EXPECT_EQ("first", test_support::read_file(path("test.bin")));
    // The high half 0x58A1 holds year 44 after 1980, month 5, day 1; the low half 0x645C holds
    // hour 12, minute 34 and 28 two-second steps, or 56 seconds. In UTC that moment is this count.
    EXPECT_EQ(1'714'566'896, modified("test.bin"));

    // The content differs from the first write, so the read below would show an overwrite even if
    // the error were right.
    const auto kept = out->write_file("test.bin", "second", std::nullopt, Existing::keep);
    ASSERT_FALSE(kept);
    EXPECT_EQ(ErrorKind::exists, kept.error().kind);
    EXPECT_EQ("first", test_support::read_file(path("test.bin")));

    ASSERT_TRUE(out->write_file("test.bin", "second", std::nullopt, Existing::replace));
    EXPECT_EQ("second", test_support::read_file(path("test.bin")));
    EXPECT_EQ(std::vector<std::string>{"test.bin"}, names()) << "no temporary left";
}

TEST_F(HostWholeFilesTest, ANameOfMoreThanOneComponentIsRefusedAndLeavesNothing)
{
    ASSERT_TRUE(test_support::make_directory(path("sub")));
    auto out = directory();
    ASSERT_NE(nullptr, out);
    // Replacing is allowed here, so a refusal cannot be put down to a file that already exists; it
    // has to come from the name.
    for (const std::string name : {"", ".", "..", "sub/x", "../x"}) {
        EXPECT_FALSE(out->write_file(name, "x", std::nullopt, Existing::replace)) << name;
    }
    EXPECT_EQ(std::vector<std::string>{"sub"}, names());
    EXPECT_EQ(std::vector<std::string>{}, test_support::list_directory(path("sub")));
}

TEST_F(HostWholeFilesTest, AFailedWriteLeavesNothing)
{
    auto out = directory();
    ASSERT_NE(nullptr, out);
    // Declared outside the block so that the result outlives the limit, which ends before the
    // checks run.
    Status written;
    {
        const test_support::FileSizeLimit limit(1000);
        if (!limit.active) {
            GTEST_SKIP() << "needs a file size limit, which only POSIX hosts have";
        }
        // With a limit of 1000 bytes, 5000 cannot be written in full, so the failure comes after
        // the file was begun.
        written = out->write_file("big.bin", std::string(5000, 'x'), std::nullopt, Existing::keep);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(std::vector<std::string>{}, names());
}

TEST_F(HostWholeFilesTest, AMissingDirectoryIsRefusedWithTheReason)
{
    // The refusal comes when the directory is opened, before any file is written.
    const auto opened = files.open_directory(path("absent"));
    ASSERT_FALSE(opened);
    EXPECT_EQ("No such file or directory", opened.error().reason);
}

} // namespace
} // namespace platform
