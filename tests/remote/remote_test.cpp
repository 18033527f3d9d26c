// The servers run as remote commands, the way a socket unit with Accept=yes or an AX.25 daemon
// runs them: the accepted connection is the program's standard input, output and error. What the
// remote end receives must be exactly what the program prints when run directly, down to the
// last byte before it exits, and the part files must be the same.
#include "tests/support/remote_station.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using test_support::list_directory;
using test_support::read_file;
using test_support::RemoteStation;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using Environment = std::map<std::string, std::string>;

struct Served {
    int exit_code = -1;
    std::string received;
    bool ended = false; ///< the program's end closed the connection in time
};

// Runs `command` on one end of a loopback connection and reads what arrives until its end.
Served serve_once(const std::vector<std::string>& command, const Environment& environment)
{
    RemoteStation station(command, environment);
    Served served;
    served.ended = station.read_to_end();
    served.exit_code = station.wait();
    served.received = station.received;
    return served;
}

// Short texts are shown whole when they differ; long ones by their sizes and first difference.
void expect_same_bytes(const std::string& expected, const std::string& actual)
{
    constexpr std::size_t shown_whole = 2048;
    if (expected.size() <= shown_whole && actual.size() <= shown_whole) {
        EXPECT_EQ(expected, actual);
        return;
    }
    const auto [difference, ignored] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    EXPECT_EQ(expected.size(), actual.size());
    EXPECT_TRUE(expected == actual) << "first difference at byte " << (difference - expected.begin());
}

// Every part file of one directory, by name, with its bytes.
std::map<std::string, std::string> files_in(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& name : list_directory(directory)) {
        files[name] = read_file(directory + "/" + name);
    }
    return files;
}

// The bundled sample offer (a short text, a binary of three parts) and a lower-case host name;
// each comparison gets fresh output directories for the direct and the remote run.
class RemoteCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"README.TXT", "TEST.BIN"}) {
            write_file(offer.path + "/" + name, read_file(std::string(SAMPLE_OFFER) + "/" + name));
        }
        write_file(offer.path + "/notes.txt", "lower-case host name\n");
    }
    Environment environment(const ScratchDir& out) const
    {
        return {{"SERVINDIR", offer.path}, {"SERVOUTDIR", out.path}};
    }

    // Runs `program direct_args` directly and `remote_command` behind the listener, and compares output, exit code and
    // the part files written. Returns the part files of the remote run.
    std::map<std::string, std::string> expect_same(const std::string& program,
                                                   const std::vector<std::string>& direct_args,
                                                   const std::vector<std::string>& remote_command)
    {
        ScratchDir direct_out;
        ScratchDir remote_out;
        const auto direct = run_program(program, direct_args, environment(direct_out));
        const auto served = serve_once(remote_command, environment(remote_out));
        EXPECT_TRUE(served.ended) << "the program waited for more than its arguments";
        EXPECT_FALSE(direct.output.empty());
        expect_same_bytes(direct.output, served.received);
        EXPECT_EQ(direct.exit_code, served.exit_code);
        auto written = files_in(remote_out.path);
        EXPECT_EQ(files_in(direct_out.path), written);
        return written;
    }

    // The program started with its arguments on the connection, as a socket unit or a node does.
    std::map<std::string, std::string> expect_same_as_direct(const std::string& program,
                                                             const std::vector<std::string>& args)
    {
        std::vector<std::string> command{program};
        command.insert(command.end(), args.begin(), args.end());
        return expect_same(program, args, command);
    }

    void many_files()
    {
        for (int i = 0; i < 4000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%07d.DAT", i);
            write_file(offer.path + "/" + name, "x");
        }
    }

    ScratchDir offer;
};

TEST_F(RemoteCommand, TorvenAnswersOnTheConnectionAsOnItsStandardOutput)
{
    expect_same_as_direct(TORVEN_PROGRAM, {});
    expect_same_as_direct(TORVEN_PROGRAM, {"*.*"});
    EXPECT_EQ(1U, expect_same_as_direct(TORVEN_PROGRAM, {"readme.txt"}).size());
    EXPECT_EQ(3U, expect_same_as_direct(TORVEN_PROGRAM, {"TEST.BIN"}).size());
}

TEST_F(RemoteCommand, LismetAnswersOnTheConnectionAsOnItsStandardOutput)
{
    expect_same_as_direct(LISMET_PROGRAM, {});
    expect_same_as_direct(LISMET_PROGRAM, {"*.*"});
    expect_same_as_direct(LISMET_PROGRAM, {"*.TXT"});
}

TEST_F(RemoteCommand, LongListingArrivesWhole)
{
    // Far more than one socket buffer: nothing may stay behind in the program's own buffer.
    many_files();
    expect_same_as_direct(LISMET_PROGRAM, {"*.*"});
}

} // namespace
