// station-host under Debian's real uronode, through its telnet side, with the ExtCmd lines of
// examples/remote/uronode.conf as they ship: only the paths are the test's. uronode is started
// as inetd starts it (the connection as standard input, output and error, as root), in a
// private mount namespace whose /etc/ax25 and /var/lib/ax25 are the test's; the preload
// stand-in gives it the one AX.25 port it insists on. The node runs each command as the user
// station on pipes, with SIGCHLD ignored and an empty environment.
#include "tests/callers/caller_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace callers;

constexpr const char* uronode = "/usr/sbin/uronode";
constexpr const char* prompt = ":/uronode$ ";
constexpr std::size_t uronode_line_limit = 255; // a longer line of its file: "Configuration error"

// The node's own setup around the shipped lines: a name, and logins from anywhere without a
// password.
constexpr const char* node_setup = "HostName\tnode.test\nNodeId\tTEST:NOCALL-1\n";
constexpr const char* node_permissions = "*\t*\t*\t*\t1\n";

class Uronode : public StationUserTest {
protected:
    Uronode() : StationUserTest(uronode, "uronode") {}

    void start() override
    {
        namespace fs = std::filesystem;
        const std::string etc = scratch.path + "/etc-ax25";
        const std::string state = scratch.path + "/var-lib-ax25";
        fs::create_directories(etc);
        fs::create_directories(state + "/node");
        const std::string config = node_setup + replaced(shipped("examples/remote/uronode.conf"), station.paths());
        std::istringstream lines(config);
        for (std::string line; std::getline(lines, line);) {
            ASSERT_LE(line.size(), uronode_line_limit) << "the test's paths make this line too long for uronode:\n"
                                                       << line;
        }
        test_support::write_file(etc + "/uronode.conf", config);
        test_support::write_file(etc + "/uronode.perms", node_permissions);
        for (const char* empty : {"nrports", "rsports", "uronode.users"}) {
            test_support::write_file(etc + "/" + empty, "");
        }
        for (const char* empty : {"loggedin", "lastlog"}) {
            test_support::write_file(state + "/node/" + empty, "");
        }
        std::vector<Mount> mounts = user->mounts;
        mounts.push_back({etc, "/etc/ax25"});
        mounts.push_back({state, "/var/lib/ax25"});
        // The node records its logins in utmp, where the host keeps one.
        for (const char* utmp : {"/run/utmp", "/var/run/utmp"}) {
            if (fs::is_regular_file(utmp)) {
                test_support::write_file(scratch.path + "/utmp", "");
                mounts.push_back({scratch.path + "/utmp", utmp});
                break;
            }
        }
        node.emplace(Caller::Start{{uronode},
                                   {{"LD_PRELOAD", AX25_STAND_IN}, {"AX25_STAND_IN_PORT", "radio NOCALL"}},
                                   scratch.path + "/uronode.log",
                                   remote.handed_over.get(),
                                   -1,
                                   mounts});
        remote.handed_over.reset();
        if (!log_in) {
            return;
        }
        ASSERT_TRUE(remote.read_until("login: ")) << remote.received;
        remote.send("DL1XYZ\r\n");
        ASSERT_TRUE(remote.read_until(prompt)) << remote.received;
    }

    // Types `command` at the node prompt; what came back up to the next prompt, within the limit.
    std::string at_prompt(const std::string& command)
    {
        const std::size_t from = remote.received.size();
        const auto start = std::chrono::steady_clock::now();
        remote.send(command + "\r\n");
        EXPECT_TRUE(remote.read_until(prompt, from)) << command << ": no prompt after\n"
                                                     << remote.received.substr(from);
        EXPECT_LT(seconds_since(start), std::chrono::duration<double>(request_limit).count()) << command;
        const std::string answer = remote.received.substr(from);
        expect_no_false_line(answer);
        return answer;
    }

    Remote remote;
    std::optional<Caller> node;
    bool log_in = true; ///< start() logs in as the remote station
};

TEST_F(Uronode, CommandsServeTheFileAndTheListingAtOnce)
{
    expect_file(at_prompt("TO TEST.BIN"), "\r\n", station.offered("TEST.BIN"));
    EXPECT_NE(std::string::npos, at_prompt("LIS *.*").find(station.listing("*.*")));
    // The command alone arrives as one empty argument: the program's usage, not an error.
    EXPECT_NE(std::string::npos, at_prompt("TO").find("USAGE: TORVEN FILENAME<.EXT>\r\n"));

    remote.send("BYE\r\n");
    EXPECT_TRUE(remote.read_to_end());
    EXPECT_EQ(0, node->wait());
    EXPECT_TRUE(test_support::list_directory(station.out).empty()) << "a session directory is left behind";
}

// partfetch as the node's user: it logs in with --send, waits for the node's prompt and asks
// with the node's own command, over TCP in place of the test's own end of the connection.
class UronodeFetch : public Uronode {
protected:
    UronodeFetch() { log_in = false; }
};

TEST_F(UronodeFetch, PartfetchLogsInAndAsksWithTheNodeCommand)
{
    const std::string rx = scratch.path + "/rx";
    ASSERT_TRUE(test_support::make_directory(rx));
    Forwarder forwarder(std::move(remote.socket));
    const auto result =
        test_support::run_program(PARTFETCH_PROGRAM,
                                  {"-d", rx, "--quiet", "--timeout", "2", "--settle", "0.3", "--send", "DL1XYZ",
                                   "--prompt", ":/uronode$", "--node-command", "TO", "--line-end", "crlf", "--tcp",
                                   "127.0.0.1:" + std::to_string(forwarder.port), "test.bin"},
                                  {}, scratch.path);
    EXPECT_EQ(0, result.exit_code) << result.error;
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", result.output);
    EXPECT_EQ(station.offered("TEST.BIN"), test_support::read_file(rx + "/test.bin"));
    EXPECT_EQ(0, node->wait());
}

} // namespace
