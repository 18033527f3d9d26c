// The whole road of a file: a remote station fetches it through the built station-host and
// torven on each line end the host can send, captures the session as a terminal would, and the
// built partjoin joins the capture back into the offered file, byte for byte, with its date.
#include "tests/support/remote_station.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

using test_support::list_directory;
using test_support::random_bytes;
using test_support::read_file;
using test_support::RemoteStation;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

constexpr std::time_t may_day_2024 = 1'714'566'896; // an even second, as DOS keeps it

class Fetched : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ::symlink(TORVEN_PROGRAM, (programs.path + "/torven").c_str())); }

    // What the remote receives in a session that fetches DATA.BIN, or sends `input`.
    std::string session(const std::string& line_end, const std::string& input = "//RUN TORVEN data.bin\r//QUIT\r")
    {
        RemoteStation station({STATION_HOST_PROGRAM, "session", "--programs", programs.path, "--log",
                               logs.path + "/log", "--line-end", line_end},
                              {{"SERVINDIR", offer.path}, {"SERVOUTDIR", out.path}});
        station.send(input);
        EXPECT_TRUE(station.read_to_end(60000));
        EXPECT_EQ(0, station.wait());
        return station.received;
    }

    ScratchDir offer;
    ScratchDir out;
    ScratchDir programs;
    ScratchDir logs;
    ScratchDir join;
};

TEST_F(Fetched, EveryPartCapturedOnEachLineEndJoinsBackToTheOfferedFile)
{
    for (const std::size_t length : {1000u, 20000u, 255u * 8556u}) {
        const std::string bytes = random_bytes(length, static_cast<unsigned>(length));
        write_file(offer.path + "/DATA.BIN", bytes);
        ASSERT_TRUE(test_support::set_modified(offer.path + "/DATA.BIN", may_day_2024));
        for (const std::string line_end : {"crlf", "cr", "lf"}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, line end " + line_end);
            const std::string capture = logs.path + "/capture";
            write_file(capture, session(line_end));
            ::unlink((join.path + "/data.bin").c_str());
            const auto result = run_program(PARTJOIN_PROGRAM, {"-d", join.path, capture}, {});
            EXPECT_EQ(0, result.exit_code);
            EXPECT_TRUE(result.output.starts_with("DATA.BIN: complete, " + std::to_string(length) + " bytes in "))
                << result.output;
            EXPECT_TRUE(bytes == read_file(join.path + "/data.bin"));
            struct stat joined {};
            ASSERT_EQ(0, ::stat((join.path + "/data.bin").c_str(), &joined));
            EXPECT_EQ(may_day_2024, joined.st_mtime);
        }
    }
}

// A line damaged on the way: partjoin names the part and the //Read that fetches it, the remote
// types that on a new connection, and the two captures join into the offered file.
TEST_F(Fetched, APartDamagedInOneSessionIsFetchedOnTheNextAndJoinsWhole)
{
    const std::string bytes = random_bytes(20000, 7);
    write_file(offer.path + "/TEST.BIN", bytes);
    ASSERT_TRUE(test_support::set_modified(offer.path + "/TEST.BIN", may_day_2024));
    std::string first = session("crlf", "//RUN TORVEN test.bin\r//QUIT\r");
    // One symbol of the fifth data line of part 2 changed: the line fails its checks.
    const auto header = first.find(" go_7+. 002 of 003 TEST.BIN");
    ASSERT_NE(std::string::npos, header);
    const std::size_t line_bytes = 69 + 2;
    const std::size_t symbol = header + 5 * line_bytes + 10;
    first[symbol] = first[symbol] == 'A' ? 'B' : 'A';
    write_file(logs.path + "/first", first);

    const auto damaged = run_program(PARTJOIN_PROGRAM, {"-d", join.path, logs.path + "/first"}, {});
    EXPECT_EQ(1, damaged.exit_code);
    EXPECT_EQ("TEST.BIN: incomplete, 20000 bytes in 3 parts: part 2 line 5 damaged; nothing written\r\n"
              "//Read TEST.P02\r\n",
              damaged.output);
    EXPECT_TRUE(list_directory(join.path).empty());

    const std::string read_line = damaged.output.substr(damaged.output.find("//Read"));
    const std::string second = session("crlf", read_line.substr(0, read_line.size() - 2) + "\r//QUIT\r");
    EXPECT_NE(std::string::npos, second.find(" go_7+. 002 of 003 TEST.BIN"));
    EXPECT_EQ(std::string::npos, second.find(" go_7+. 001 of 003")) << "only the part asked for is sent";
    EXPECT_EQ(std::string::npos, second.find("prepared for transmit")) << "torven's own lines go to the log";
    write_file(logs.path + "/second", second);
    const std::string log = read_file(logs.path + "/log");
    EXPECT_NE(std::string::npos, log.find("torven printed: 3 Part(s) of TEST prepared for transmit!")) << log;
    EXPECT_NE(std::string::npos, log.find("command=\"//Read TEST.P02\" exit=0 parts=1 ")) << log;

    const auto joined =
        run_program(PARTJOIN_PROGRAM, {"-d", join.path, logs.path + "/first", logs.path + "/second"}, {});
    EXPECT_EQ(0, joined.exit_code);
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", joined.output);
    EXPECT_TRUE(bytes == read_file(join.path + "/test.bin"));
    struct stat written {};
    ASSERT_EQ(0, ::stat((join.path + "/test.bin").c_str(), &written));
    EXPECT_EQ(may_day_2024, written.st_mtime);
}

} // namespace
