// The programs station-host starts, as the remote meets them: their output streamed as it
// comes without the host growing, their signals as a program expects them whatever the host
// was handed, and a program that ends taken as ended even when it left a child behind.
#include "stationhost/station_host_e2e.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace station_host_e2e {
namespace {

// The state of process `pid` ("R", "S", "Z", ...); empty once it is gone.
std::string process_state(const std::string& pid)
{
    const auto stat = test_support::read_file_if_open("/proc/" + pid + "/stat");
    return stat ? stat->substr(stat->rfind(')') + 2, 1) : "";
}

// Whether a process here may become a subreaper, tried in a child of its own: qemu-user (the
// cross builds' tests) refuses PR_SET_CHILD_SUBREAPER, which the host needs to find what a
// program detached.
bool subreaper_allowed()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether process `pid` is gone (or a zombie, all but gone) within a second.
bool gone_soon(const std::string& pid)
{
    for (int i = 0; i < 100; ++i) {
        const std::string state = process_state(pid);
        if (state.empty() || state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The first line of what the remote received: the pid a stand-in printed.
std::string first_line(const std::string& received)
{
    return received.substr(0, received.find('\r'));
}

// A program that prints a gigabyte: the host relays it as it comes, a line at a time, and its
// own memory does not grow with it (nor with one line that never ends).
TEST_F(StationHost, AGigabyteOfOutputGoesOutWithoutGrowingTheHost)
{
    constexpr long peak_max_kib = 32 * 1024;
    struct Case {
        const char* what;
        const char* script;
    };
    const std::vector<Case> cases = {
        {"lines", "yes 0123456789012345678901234567890123456789012345678901234567890123456789 | head -c 1073741824\n"},
        {"one line", "head -c 1073741824 /dev/zero | tr '\\0' x\n"},
    };
    // In a sanitizer build the host would keep what it frees for a while, to catch its later use:
    // the figure is the host's own only without that.
    Environment host_environment = environment();
    host_environment["ASAN_OPTIONS"] = "quarantine_size_mb=0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteStation station(command_with_torven({"run", "torven"}, c.script), host_environment,
                              {RemoteStation::Kind::pipes, false});
        station.discard = true;
        EXPECT_TRUE(station.read_to_end(120000));
        EXPECT_EQ(0, station.wait());
        EXPECT_GE(station.received_bytes, std::size_t{1} << 30);
        EXPECT_LT(station.peak_kib, peak_max_kib);
    }
}

// A program that leaves a child holding its output has still ended when it exits: the session
// goes on at once, and no "ran longer" line.
TEST_F(StationHost, AProgramThatLeavesAChildHoldingItsOutputHasEndedWhenItExits)
{
    RemoteStation station(command_with_torven({"session"}, "echo begun\nsleep 100 &\nexit 0\n"), environment());
    const auto start = Clock::now();
    station.send("//RUN TORVEN X\r//QUIT\r");
    ASSERT_TRUE(station.read_to_end(20000));
    EXPECT_EQ(0, station.wait());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(greeting + "begun\r\n" + goodbye, station.received);
}

// Nor does what a program started outlive it, even with its output let go: it is ended with
// the program's group when the program ends, long before any limit.
TEST_F(StationHost, WhatAProgramStartedDoesNotOutliveIt)
{
    RemoteStation station(command_with_torven({"run", "torven"}, "sleep 100 >/dev/null 2>&1 &\necho $!\n"),
                          environment());
    ASSERT_TRUE(station.read_to_end(20000));
    EXPECT_EQ(0, station.wait());
    const std::string pid = station.received.substr(0, station.received.find('\r'));
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(gone_soon(pid)) << "process " << pid << " lives on";
}

// A program that detaches itself (a session of its own, its parent gone) has left the program's
// group; it still ends with the program, and does not outlive the session, even when it ignores
// SIGTERM.
TEST_F(StationHost, WhatAProgramDetachedDoesNotOutliveIt)
{
    if (!subreaper_allowed()) {
        GTEST_SKIP() << "no process may become a subreaper here (qemu-user refuses PR_SET_CHILD_SUBREAPER)";
    }
    RemoteStation station(
        command_with_torven({"run", "torven"},
                            "( setsid sh -c 'trap \"\" TERM; echo $$; exec sleep 100 >/dev/null 2>&1' & )\nsleep 1\n"),
        environment());
    ASSERT_TRUE(station.read_to_end(20000));
    EXPECT_EQ(0, station.wait());
    const std::string pid = first_line(station.received);
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(gone_soon(pid)) << "process " << pid << " lives on";
}

// A SIGKILL leaves the host no time to end anything: the program it runs is ended by the kernel.
TEST_F(StationHost, TheRunningProgramEndsWithAHostThatIsKilled)
{
    RemoteStation station(command_with_torven({"session"}, "echo $$\nexec sleep 100\n"), environment());
    station.send("//RUN TORVEN X\r");
    ASSERT_TRUE(station.read_until("\r\n", greeting.size()));
    const std::string pid = first_line(station.received.substr(greeting.size()));
    ASSERT_FALSE(pid.empty());
    station.signal(SIGKILL);
    station.wait();
    EXPECT_TRUE(gone_soon(pid)) << "process " << pid << " lives on";
}

// torven ends as soon as it has made the parts; they go out after it. It is reaped when it
// ends, not left a zombie for the whole transfer.
TEST_F(StationHost, AProgramIsReapedWhenItEndsNotAfterItsTransfer)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 61));
    RemoteStation station(command({"session"}), environment(), {RemoteStation::Kind::tcp, true});
    station.send("//RUN TORVEN DATA.BIN\r");
    ASSERT_TRUE(station.read_until(" go_7+. 002 of 255"));
    const std::string host = std::to_string(station.child);
    for (int sample = 0; sample < 20; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (!std::isdigit(static_cast<unsigned char>(pid[0]))) {
                continue;
            }
            const auto stat = test_support::read_file_if_open("/proc/" + pid + "/stat");
            if (!stat) {
                continue;
            }
            std::istringstream fields(stat->substr(stat->rfind(')') + 2));
            std::string state;
            std::string parent;
            fields >> state >> parent;
            EXPECT_FALSE(parent == host && state == "Z") << "process " << pid << " of the host is a zombie";
        }
    }
    station.signal(SIGTERM);
    EXPECT_EQ(0, station.wait());
}

// A program that ignores SIGTERM gets its grace time and then SIGKILL: a stop signal ends the
// session after the grace, neither before nor much after.
TEST_F(StationHost, AProgramThatIgnoresSigtermIsKilledAfterTheGraceTime)
{
    constexpr auto grace = std::chrono::seconds(2);
    constexpr auto late_by = std::chrono::milliseconds(1500);
    RemoteStation station(command_with_torven({"session"}, "trap '' TERM\necho begun\nexec sleep 100\n"),
                          environment());
    station.send("//RUN TORVEN X\r");
    ASSERT_TRUE(station.read_until("begun"));
    const auto signalled = Clock::now();
    station.signal(SIGTERM);
    EXPECT_EQ(0, station.wait(20000));
    const auto took = Clock::now() - signalled;
    EXPECT_GE(took, grace) << "the program was not given its grace time";
    EXPECT_LT(took, grace + late_by) << "the program was not killed after its grace time";
    EXPECT_TRUE(list_directory(out.path).empty());
}

// Whatever signals the caller ignored or blocked, and with the host holding its stop signals
// back, a program starts with every signal at its default and none blocked, so that a stop
// signal ends it at once.
TEST_F(StationHost, ProgramsStartWithEverySignalAtItsDefault)
{
    RemoteStation::Caller caller;
    caller.ignored = {SIGCHLD, SIGINT, SIGQUIT, SIGUSR1};
    caller.blocked = {SIGTERM, SIGHUP, SIGUSR2};
    RemoteStation station(command_with_torven({"run", "torven"}, "exec cat /proc/self/status\n"), environment(), {},
                          caller);
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    // The C library's own spawn leaves its two internal signals (32 and 33) ignored.
    for (const std::string field : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
        const auto at = station.received.find(field);
        ASSERT_NE(std::string::npos, at) << station.received;
        EXPECT_EQ(0u, std::stoull(station.received.substr(at + field.size() + 1, 16), nullptr, 16) & 0x7fffffffu)
            << station.received.substr(at, station.received.find('\r', at) - at);
    }

    RemoteStation stopped(command_with_torven({"session"}, "echo begun\nexec sleep 100\n"), environment(), {}, caller);
    stopped.send("//RUN TORVEN X\r");
    ASSERT_TRUE(stopped.read_until("begun"));
    const auto signalled = Clock::now();
    stopped.signal(SIGTERM);
    EXPECT_EQ(0, stopped.wait());
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(1)) << "the program was not ended by the stop signal";
}

} // namespace
} // namespace station_host_e2e
