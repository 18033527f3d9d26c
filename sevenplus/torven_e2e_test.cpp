// Runs the built torven over real offer and output directories and compares its output
// and the part files it writes byte for byte.
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::list_directory;
using test_support::read_file;
using test_support::run_program;
using test_support::write_file;

using Names = std::vector<std::string>;

const std::string title_line = "DO-7REZO-Razeze  Version: 1.0 (04.11.92)  \r\n";
constexpr std::time_t may_day_2024 = 1'714'566'896; // 2024-05-01 12:34:56 UTC, DOS 58A1 645C

std::string pattern_bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// A scratch root holding the offer directory, the output directory and a file outside both.
class Torven : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::make_directory(offer));
        ASSERT_TRUE(test_support::make_directory(out));
        write_file(root.path + "/OUTSIDE.TXT", "outside");
    }
    void offered(const std::string& name, const std::string& bytes, std::time_t mtime = may_day_2024)
    {
        const std::string path = offer + "/" + name;
        write_file(path, bytes);
        ASSERT_TRUE(test_support::set_modified(path, mtime));
    }
    std::map<std::string, std::string> environment() const
    {
        return {{"SERVINDIR", offer}, {"SERVOUTDIR", out}, {"TZ", "UTC0"}};
    }
    test_support::ProgramResult torven(const std::vector<std::string>& args)
    {
        return run_program(TORVEN_PROGRAM, args, environment());
    }
    std::map<std::string, std::string> part_files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& name : list_directory(out)) {
            files[name] = read_file(out + "/" + name);
        }
        return files;
    }

    test_support::ScratchDir root;
    std::string offer = root.path + "/offer";
    std::string out = root.path + "/out";
};

TEST_F(Torven, ServesAFileWhoseNameMatchesIgnoringCase)
{
    offered("File.Txt", "73 de station\r\n");
    const std::string expected_part =
        " go_7+. 001 of 001 FILE.TXT     0000015 0040 001 (7PLUS v2.0) \xB0\xB1\xB2\xDB\xCEij\r\n"
        "T\xC5\xF1O\xF2@5L\xAA\x94^6\x8B\xE2\xE8\xEA!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!Zj!\xBA\xA0\r\n"
        " stop_7+. (FILE.7PL) [58A1645C]                               \xB0\xB1\xB2\xDB\x97T\x81\r\n";
    for (const std::string request : {"file.txt", "FILE.TXT"}) {
        const auto result = torven({request});
        EXPECT_EQ(title_line + "1 Part(s) of FILE prepared for transmit!\r\nStarting transmit ....\r\n"
                               "//E //Read  FILE.7PL\r\n",
                  result.output);
        EXPECT_EQ(0, result.exit_code);
        EXPECT_EQ((std::map<std::string, std::string>{{"file.7pl", expected_part}}), part_files()) << request;
    }
}

TEST_F(Torven, OnlyTheExactNameOfAnOrdinaryFileInTheOfferDirectoryIsServed)
{
    offered("FILE.TXT", "file");
    offered("FIL.TXT", "fil");
    offered("LONGNAME.TXT", "long");
    offered(".hidden", "hidden");
    ASSERT_TRUE(test_support::make_directory(offer + "/SUBDIR.TXT"));
    ASSERT_TRUE(test_support::make_directory(offer + "/SUB"));
    offered("SUB/INNER.TXT", "inner");
    // Without symbolic links (Windows) TODIR.TXT is simply absent, and still not served.
    ASSERT_TRUE(test_support::make_symlink("SUBDIR.TXT", offer + "/TODIR.TXT") || !test_support::posix_host);

    const std::string outside = root.path + "/OUTSIDE.TXT";
    for (const std::string request : {"*.*", "FILE.*", "fil?.txt", "../OUTSIDE.TXT", outside.c_str(), "SUB/INNER.TXT",
                                      "LONGNAME1.TXT", ".hidden", "SUBDIR.TXT", "TODIR.TXT", "ABSENT.TXT"}) {
        const auto result = torven({request});
        std::string shown = request;
        for (auto& c : shown) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(title_line + "SRI, no file named >>" + shown + "<< found!\r\nUse //RUN LISMET ", result.output);
        EXPECT_EQ(0, result.exit_code) << request;
    }
    EXPECT_EQ(Names{}, list_directory(out));
}

TEST_F(Torven, EveryExitCodeAndMessage)
{
    offered("FILE.TXT", "file");
    offered("EMPTY.TXT", "");
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> args;
        int exit_code;
        std::string output;
    };
    const Case cases[] = {
        {{{"SERVINDIR", offer}}, {"FILE.TXT"}, 1,
         "\aSERVOUTDIR is not set: there is no directory for the part files. Break.\r\n"},
        {{{"SERVINDIR", offer}, {"SERVOUTDIR", ""}}, {"FILE.TXT"}, 1,
         "\aSERVOUTDIR is not set: there is no directory for the part files. Break.\r\n"},
        {{{"SERVINDIR", offer}, {"SERVOUTDIR", root.path + "/absent"}}, {"FILE.TXT"}, 1,
         "\a'" + root.path + "/absent/file.7pl' can't be created. Break.\r\n"},
        {{{"SERVOUTDIR", out}}, {"FILE.TXT"}, 2, "\aSERVINDIR is not set: there is no offer directory to serve. Break.\r\n"},
        {{{"SERVINDIR", ""}, {"SERVOUTDIR", out}}, {"FILE.TXT"}, 2,
         "\aSERVINDIR is not set: there is no offer directory to serve. Break.\r\n"},
        {environment(), {"EMPTY.TXT"}, 2, "\a'" + offer + "/EMPTY.TXT' is empty: there is nothing to send. Break.\r\n"},
        {environment(), {"file.txt"}, 0,
         "1 Part(s) of FILE prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  FILE.7PL\r\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_program(TORVEN_PROGRAM, c.args, c.environment);
        EXPECT_EQ(title_line + c.output, result.output);
        EXPECT_EQ(c.exit_code, result.exit_code) << c.output;
        EXPECT_EQ(c.exit_code == 0 ? Names{"file.7pl"} : Names{}, list_directory(out)) << c.output;
    }

    const auto usage = run_program(TORVEN_PROGRAM, {}, {});
    EXPECT_EQ(0, usage.exit_code);
    EXPECT_TRUE(usage.output.starts_with(title_line + "\r\n\xC9")) << usage.output;
    EXPECT_TRUE(usage.output.ends_with("\r\nUSAGE: TORVEN FILENAME<.EXT>\r\n")) << usage.output;
}

TEST_F(Torven, ATimestampOutsideTheDosRangeShowsZero)
{
    offered("OLD.TXT", "old", 157'766'400); // 1975-01-01
    const auto result = torven({"OLD.TXT"});
    EXPECT_EQ(title_line + "\a\r\nCan't get file's timestamp!\r\n1 Part(s) of OLD prepared for transmit!\r\n"
                           "Starting transmit ....\r\n//E //Read  OLD.7PL\r\n",
              result.output);
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(" stop_7+. (OLD.7PL) [0] ", read_file(out + "/old.7pl").substr(2 * 71, 24));
}

TEST_F(Torven, AWriteErrorLeavesNoHalfFile)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs a file size limit (ulimit -f), which only POSIX hosts have";
    }
    offered("TEST.BIN", pattern_bytes(20000));
    // 8 blocks of 512 bytes: the first part file cannot grow past 4096 bytes.
    const auto result = run_program("/bin/sh", {"-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"", TORVEN_PROGRAM, "TEST.BIN"},
                                    environment());
    EXPECT_EQ(title_line + "\r\n\aWrite error. Break.\r\n", result.output);
    EXPECT_EQ(1, result.exit_code);
    EXPECT_EQ(Names{}, list_directory(out));
}

TEST_F(Torven, ConcurrentRunsOfTheSameRequestEachLeaveWholeFiles)
{
    offered("TEST.BIN", pattern_bytes(40 * 8556 + 100));
    const auto alone = torven({"TEST.BIN"});
    ASSERT_EQ(0, alone.exit_code);
    const auto expected = part_files();
    ASSERT_EQ(41u, expected.size());

    // While the runs go on, every part file that can be seen and opened under its name must be
    // whole. (Windows refuses to open a file for the moment another process replaces it.)
    std::atomic<bool> running = true;
    std::vector<std::string> broken;
    std::thread watcher([&] {
        while (running) {
            for (const auto& name : list_directory(out)) {
                if (name.front() == '.') {
                    continue;
                }
                const auto found = expected.find(name);
                const auto bytes = test_support::read_file_if_open(out + "/" + name);
                if (found == expected.end() || (bytes && *bytes != found->second)) {
                    broken.push_back(name);
                }
            }
        }
    });
    constexpr int runs = 8;
    std::vector<test_support::ProgramResult> results(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] { results[i] = torven({"TEST.BIN"}); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    running = false;
    watcher.join();

    for (const auto& result : results) {
        EXPECT_EQ(0, result.exit_code);
        EXPECT_EQ(alone.output, result.output);
    }
    EXPECT_EQ(std::vector<std::string>{}, broken);
    EXPECT_EQ(expected, part_files()) << "every part whole, no temporary left";
}

} // namespace
