// Runs the built torven and partjoin as a user would: torven writes the part files of an offered
// file, the parts are put together as a capture would hold them, and partjoin joins them back
// into a real directory, byte for byte and with the file's date.
#include "sevenplus_format/coded_line.h"
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using test_support::list_directory;
using test_support::random_bytes;
using test_support::read_file;
using test_support::run_program;
using test_support::write_file;

using Names = std::vector<std::string>;
constexpr std::time_t may_day_2024 = 1'714'566'896; // 2024-05-01 12:34:56 UTC, an even second as DOS keeps it

// Goes through char8_t so that the bytes are read as UTF-8 on every host; a path made from plain
// char would be read in the host's own narrow encoding.
std::filesystem::path host_path(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Gives each test a scratch directory with an offer and an out directory for torven, a join
// directory for partjoin and the path of a capture file. torven_parts makes the parts, the test
// lays them out in the capture, and partjoin reads them from there.
class Partjoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& directory : {offer, out, join}) {
            ASSERT_TRUE(test_support::make_directory(directory));
        }
        utc = test_support::local_time_is_utc();
    }
    std::map<std::string, std::string> environment() const
    {
        return {{"SERVINDIR", offer}, {"SERVOUTDIR", out}, {"TZ", "UTC0"}};
    }
    // torven's part files of `bytes` offered as `name`, in order.
    std::vector<std::string> torven_parts(const std::string& name, const std::string& bytes)
    {
        // Parts left by an earlier call would be listed with the new ones, and a test that calls
        // this once per length would then get parts of several files.
        for (const auto& part : list_directory(out)) {
            std::filesystem::remove(host_path(out + "/" + part));
        }
        write_file(offer + "/" + name, bytes);
        EXPECT_TRUE(test_support::set_modified(offer + "/" + name, may_day_2024));
        EXPECT_EQ(0, run_program(TORVEN_PROGRAM, {name}, environment()).exit_code);
        std::vector<std::string> parts;
        for (const auto& part : list_directory(out)) {
            parts.push_back(read_file(out + "/" + part));
        }
        return parts;
    }
    test_support::ProgramResult partjoin(const std::vector<std::string>& args)
    {
        return run_program(PARTJOIN_PROGRAM, args, {{"TZ", "UTC0"}});
    }
    std::time_t modified(const std::string& path) const
    {
        // file_clock may count from another epoch than time_t, so the time is moved to the system
        // clock before it is compared.
        const auto when = std::filesystem::last_write_time(host_path(path));
        return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
    }

    // Declared before the paths because members are initialised in this order and each path below
    // is built from root.path.
    test_support::ScratchDir root;
    std::string offer = root.path + "/offer";
    std::string out = root.path + "/out";
    std::string join = root.path + "/join";
    std::string capture = root.path + "/capture";
    bool utc = false;
};

TEST_F(Partjoin, TorvensPartsOfEverySizeAtTheEdgesJoinBackWithTheirDate)
{
    // 61, 62 and 63 lie around 62; 8556 is 138 times 62, and 8557 is one byte more. The last is
    // 2,181,780 bytes, so partjoin has to fill its 65536-byte buffer many times.
    for (const std::size_t length : {1u, 61u, 62u, 63u, 8556u, 8557u, 255u * 8556u}) {
        SCOPED_TRACE(length);
        const std::string bytes = random_bytes(length, static_cast<unsigned>(length));
        const auto parts = torven_parts("DATA.BIN", bytes);
        std::string text;
        // The last part goes in first, so the join has to go by the part numbers in the headers
        // and not by the order of arrival.
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            text += *part;
        }
        write_file(capture, text);
        // partjoin runs without --force here, so the file of the previous length would be kept and
        // the new one not written.
        std::filesystem::remove(host_path(join + "/data.bin"));
        const auto result = partjoin({"-d", join, capture});
        const std::string size = length == 1 ? "1 byte" : std::to_string(length) + " bytes";
        const std::string count = parts.size() == 1 ? "1 part" : std::to_string(parts.size()) + " parts";
        EXPECT_EQ("DATA.BIN: complete, " + size + " in " + count + ", written to data.bin\r\n", result.output);
        EXPECT_EQ(0, result.exit_code);
        EXPECT_EQ(Names{"data.bin"}, list_directory(join));
        // Compared outside EXPECT_EQ so that a mismatch does not print up to two megabytes of raw
        // bytes.
        EXPECT_TRUE(bytes == read_file(join + "/data.bin"));
        // A DOS date and time carries no time zone, so the moment is compared only where local
        // time was found to be UTC.
        if (utc) {
            EXPECT_EQ(may_day_2024, modified(join + "/data.bin"));
        }
    }
}

TEST_F(Partjoin, StandardInputIsReadAsRawBytes)
{
    const std::string bytes = random_bytes(20000, 1);
    const auto parts = torven_parts("TEST.BIN", bytes);
    // Text around the parts with a DOS end-of-file byte, which must end nothing, and CR line ends.
    std::string text = "*** Connected\x1A\r" + parts[0] + "\x1A\r\n" + parts[1] + parts[2];
    write_file(capture, text);
    // No FILE and "-" must behave alike: run() puts "-" in place of an empty input list.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-d", join}, {"-d", join, "-"}}) {
        std::filesystem::remove(host_path(join + "/test.bin"));
        const auto result = test_support::run_program_with_input(PARTJOIN_PROGRAM, args, {}, capture);
        EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", result.output);
        EXPECT_EQ(0, result.exit_code);
        EXPECT_TRUE(bytes == read_file(join + "/test.bin"));
    }
}

TEST_F(Partjoin, AnExistingFileStaysWithoutForceAndNoTemporaryIsLeft)
{
    const std::string bytes = random_bytes(1000, 2);
    const auto parts = torven_parts("README.TXT", bytes);
    write_file(capture, parts.front());
    write_file(join + "/readme.txt", "older");
    auto result = partjoin({"-d", join, capture});
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, not written: readme.txt exists (--force replaces it)\r\n",
              result.output);
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("older", read_file(join + "/readme.txt"));

    result = partjoin({"--force", "-d", join, capture});
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(bytes, read_file(join + "/readme.txt"));
    EXPECT_EQ(Names{"readme.txt"}, list_directory(join));
}

TEST_F(Partjoin, TheRunsOwnFaultsGoToStandardError)
{
    write_file(capture, torven_parts("README.TXT", "x").front());
    // The directory is opened before the capture is read, so there is no report at all, only the
    // one error.
    auto result = partjoin({"-d", root.path + "/absent", capture});
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("", result.output);
    EXPECT_EQ("partjoin: cannot write into " + root.path + "/absent: No such file or directory\n", result.error);

    // With --check no directory is opened. The missing input does not stop the run: the capture
    // after it is still read and reported, and the exit code stays 2 although the one file found
    // is complete.
    result = partjoin({"--check", root.path + "/absent", capture});
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("README.TXT: complete, 1 byte in 1 part, not written (--check)\r\n", result.output);
    EXPECT_EQ("partjoin: cannot read " + root.path + "/absent: No such file or directory\n", result.error);

    result = partjoin({"--frobnicate"});
    EXPECT_EQ(2, result.exit_code);
    EXPECT_TRUE(result.error.starts_with("partjoin: unknown option '--frobnicate'\nusage: partjoin ")) << result.error;
}

TEST_F(Partjoin, AWriteThatFailsLeavesNoHalfFile)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs a file size limit (ulimit -f), which only POSIX hosts have";
    }
    std::string text;
    for (const auto& part : torven_parts("TEST.BIN", random_bytes(20000, 3))) {
        text += part;
    }
    write_file(capture, text);
    // 8 blocks of 512 bytes: the joined file cannot grow past 4096 bytes.
    const auto result = run_program(
        "/bin/sh", {"-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"", PARTJOIN_PROGRAM, "-d", join, capture}, {});
    // The shell takes the program as $0 and the words after it as $@. A signal ignored by the trap
    // stays ignored across exec, so the write past the limit returns an error that partjoin can
    // report, where XFSZ would otherwise kill it.
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, not written: test.bin: File too large\r\n", result.output);
    EXPECT_EQ(Names{}, list_directory(join));
}

TEST_F(Partjoin, HeadersOfManyFilesFitInBoundedMemory)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs a memory limit (ulimit -v), which only POSIX hosts have";
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    if (STATION_UNDER_EMULATOR) {
        GTEST_SKIP() << "under an emulator the limit binds the emulator's own mappings too";
    }
    // 50,000 header lines, each of another file, from a fixed part header with its name changed
    // and sealed anew.
    const std::string first = torven_parts("F.BIN", "x").front();
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        std::string header = first.substr(0, 69);
        const std::string name = "F" + std::to_string(i) + ".BIN";
        // As many characters are replaced as the new name has, so the line stays 69 long. The
        // shortest name, F0.BIN, has 6 and covers all 5 of F.BIN; the longest, F49999.BIN, has 10.
        header.replace(19, name.size(), name);
        sevenplus::format::CodedLine line{};
        std::copy(header.begin(), header.end(), line.begin());
        sevenplus::format::seal_framing_line(line);
        text += std::string(sevenplus::format::line_text(line)) + "\r\n";
    }
    write_file(capture, text);
    const auto result = run_program(
        "/bin/sh", {"-c", "ulimit -v 200000; exec \"$0\" \"$@\"", PARTJOIN_PROGRAM, "--check", capture}, {});
    // ulimit -v counts in units of 1024 bytes, so 200000 is about 200 megabytes of address space.
    // No header here is followed by a data line, so no file is complete and the code is 1.
    EXPECT_EQ(1, result.exit_code) << result.error;
    EXPECT_EQ("", result.error);
    EXPECT_TRUE(result.output.ends_with("\r\n49968 header lines of further files passed over: one run joins at most "
                                        "32 files.\r\n"))
        << result.output.substr(result.output.size() - std::min<std::size_t>(result.output.size(), 200));
    EXPECT_LT(result.output.size(), 10000u);
}

} // namespace
