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

    // What the remote receives in a session that fetches DATA.BIN.
    std::string session(const std::string& line_end)
    {
        RemoteStation station({STATION_HOST_PROGRAM, "session", "--programs", programs.path, "--log", logs.path + "/log",
                               "--line-end", line_end},
                              {{"SERVINDIR", offer.path}, {"SERVOUTDIR", out.path}});
        station.send("//RUN TORVEN data.bin\r//QUIT\r");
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

} // namespace
