// The host services of station-host against the real system: the link on every kind of
// descriptor, programs started without a shell, and the session directory.
#include "platform/link.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "platform/session_space.h"
#include "platform/stop_signals.h"

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

namespace platform {
namespace {

using test_support::list_directory;
using test_support::ScratchDir;
using test_support::write_file;

using Clock = std::chrono::steady_clock;

// The two ends of a link: the host's input and output, and the remote's end of each.
struct LinkEnds {
    int host_input = -1;
    int host_output = -1;
    int remote_input = -1;  ///< where the remote's typing goes in
    int remote_output = -1; ///< where the host's output comes out
    ~LinkEnds()
    {
        for (const int end : {host_input, host_output == host_input ? -1 : host_output, remote_input,
                              remote_output == remote_input ? -1 : remote_output}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
};

enum class Kind { pipes, pty, socket };

void open_link(Kind kind, LinkEnds& ends)
{
    int first[2];
    int second[2];
    switch (kind) {
    case Kind::pipes:
        ASSERT_EQ(0, ::pipe(first));
        ASSERT_EQ(0, ::pipe(second));
        ends = {};
        ends.host_input = first[0];
        ends.remote_input = first[1];
        ends.remote_output = second[0];
        ends.host_output = second[1];
        return;
    case Kind::pty: {
        termios raw{};
        ::cfmakeraw(&raw);
        ASSERT_EQ(0, ::openpty(&first[0], &first[1], nullptr, &raw, nullptr));
        ends.remote_input = ends.remote_output = first[0];
        ends.host_input = ends.host_output = first[1];
        return;
    }
    case Kind::socket:
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, first));
        ends.remote_input = ends.remote_output = first[0];
        ends.host_input = ends.host_output = first[1];
        return;
    }
}

const char* name_of(Kind kind)
{
    return kind == Kind::pipes ? "pipes" : kind == Kind::pty ? "pty" : "socket";
}

struct Link : ::testing::Test {
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

// The descriptors stay blocking, as a caller's may be: still, a remote that takes nothing
// never keeps a send from coming back, and what the remote types meanwhile is seen.
TEST_F(Link, ASendToARemoteThatTakesNothingComesBackInTimeOnEveryKindOfDescriptor)
{
    for (const auto kind : {Kind::pipes, Kind::pty, Kind::socket}) {
        SCOPED_TRACE(name_of(kind));
        LinkEnds ends;
        open_link(kind, ends);
        HostLink link(ends.host_input, ends.host_output);
        const std::string bytes(4 << 20, 'x');
        std::size_t written = 0;
        std::string arrived;
        auto start = Clock::now();
        auto last_taken = start;
        EXPECT_EQ(LinkStatus::timeout, link.send(bytes, written, arrived, last_taken, 300));
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::milliseconds(1000));
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, bytes.size());

        ASSERT_EQ(7, ::write(ends.remote_input, "//CUT\r\n", 7));
        start = Clock::now();
        last_taken = start;
        EXPECT_EQ(LinkStatus::input,
                  link.send(std::string_view(bytes).substr(written), written, arrived, last_taken, 5000));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ("//CUT\r\n", arrived);
    }
}

// A send and a receive on `link` both tell of its end, at once rather than after their time.
void expect_ended_at_once(HostLink& link)
{
    std::size_t written = 0;
    std::string arrived;
    const auto start = Clock::now();
    auto last_taken = start;
    EXPECT_EQ(LinkStatus::closed, link.send("hello\r\n", written, arrived, last_taken, 5000));
    EXPECT_EQ(LinkStatus::closed, link.receive(arrived, 5000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(Link, ALinkThatIsGoneOrNotOpenEndsAtOnce)
{
    for (const auto kind : {Kind::pipes, Kind::pty, Kind::socket}) {
        SCOPED_TRACE(name_of(kind));
        LinkEnds ends;
        open_link(kind, ends);
        ::close(ends.remote_output);
        if (ends.remote_input != ends.remote_output) {
            ::close(ends.remote_input);
        }
        ends.remote_input = ends.remote_output = -1;
        HostLink link(ends.host_input, ends.host_output);
        expect_ended_at_once(link);
    }
    const int invalid = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(0, ::close(invalid));
    HostLink nowhere(invalid, invalid);
    expect_ended_at_once(nowhere);
}

// Takes a program's output as the session does, and keeps it; each piece is held for
// `hold_ms` first, as a slow link would hold it, and answered with `answer`.
struct Collected final : ProgramOutput {
    Taking take_output(std::string_view bytes) override
    {
        if (pieces.empty()) {
            first_piece = Clock::now();
        }
        pieces.push_back(bytes.size());
        output += bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        return answer;
    }
    void take_error_line(std::string_view line) override { errors.emplace_back(line); }

    std::string output;
    std::vector<std::size_t> pieces;
    std::vector<std::string> errors;
    Clock::time_point first_piece;
    int hold_ms = 0;
    Taking answer = Taking::more;
};

ProgramCall shell(const std::string& script, int time_limit_s = 10)
{
    return {"/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}, time_limit_s};
}

// Whether the process `pid` has ended within a second (a zombie that whoever inherited it has
// not reaped yet counts as ended).
bool gone_soon(const std::string& pid)
{
    for (int i = 0; i < 100; ++i) {
        const auto stat = test_support::read_file_if_open("/proc/" + pid + "/stat");
        if (!stat || stat->substr(stat->rfind(')') + 2, 1) == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(HostProgramRunner, OutputAndErrorsAreKeptApartAndTheExitCodeComesBack)
{
    HostProgramRunner runner;
    Collected taken;
    const auto outcome = runner.run(
        {"/bin/sh", {"-c", "echo out; echo err >&2; echo \"$0 $#\"; cat; exit 3", "x y"}, {"PATH=/bin"}, 10}, taken);
    EXPECT_EQ(ProgramEnd::exited, outcome->end);
    EXPECT_EQ(3, outcome->exit_code);
    EXPECT_EQ("out\nx y 0\n", taken.output) << "one argument each; standard input is /dev/null";
    EXPECT_EQ(std::vector<std::string>{"err"}, taken.errors);
}

// The output is handed on as it comes, in pieces of a fixed size, however much there is.
TEST(HostProgramRunner, OutputIsHandedOnAsItComesInPiecesOfAFixedSize)
{
    HostProgramRunner runner;
    Collected taken;
    const auto start = Clock::now();
    auto outcome = runner.run(shell("echo first; sleep 1; head -c 1000000 /dev/zero"), taken);
    EXPECT_EQ(ProgramEnd::exited, outcome->end);
    EXPECT_LT(taken.first_piece - start, std::chrono::milliseconds(500)) << "the first line waited for the end";
    EXPECT_EQ("first\n" + std::string(1000000, '\0'), taken.output);
    for (const auto size : taken.pieces) {
        EXPECT_LE(size, program_output_block);
    }
    // A line of standard error longer than a log line is handed on in pieces.
    Collected errors;
    outcome = runner.run(shell("head -c 2500 /dev/zero | tr '\\0' e >&2"), errors);
    EXPECT_EQ((std::vector<std::string>{std::string(1024, 'e'), std::string(1024, 'e'), std::string(452, 'e')}),
              errors.errors);
}

// The limit fires neither early nor late, and it counts the program's own time: while a piece
// of its output is being handed on (a slow link), its clock stands still.
TEST(HostProgramRunner, TheTimeLimitIsTheProgramsOwnTime)
{
    HostProgramRunner runner;
    Collected taken;
    auto start = Clock::now();
    auto outcome = runner.run(shell("echo begun; exec sleep 30", 1), taken);
    auto took = Clock::now() - start;
    EXPECT_EQ(ProgramEnd::over_time, outcome->end);
    EXPECT_EQ("begun\n", taken.output);
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::milliseconds(1500));

    Collected in_time;
    outcome = runner.run(shell("sleep 0.5; echo done", 1), in_time);
    EXPECT_EQ(ProgramEnd::exited, outcome->end);
    EXPECT_EQ("done\n", in_time.output);

    Collected slowly;
    slowly.hold_ms = 1200;
    start = Clock::now();
    outcome = runner.run(shell("echo one; sleep 0.3; echo two", 1), slowly);
    EXPECT_EQ(ProgramEnd::exited, outcome->end) << "the time its output took to hand on was counted";
    EXPECT_EQ("one\ntwo\n", slowly.output);
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(2));
}

TEST(HostProgramRunner, TheTakerOfTheOutputCanDropTheRestOrEndTheProgram)
{
    HostProgramRunner runner;
    Collected dropping;
    dropping.answer = Taking::drop_rest;
    auto outcome = runner.run(shell("head -c 1000000 /dev/zero; exit 4"), dropping);
    EXPECT_EQ(ProgramEnd::exited, outcome->end);
    EXPECT_EQ(4, outcome->exit_code) << "a program whose output is dropped runs to its end";
    EXPECT_EQ(1u, dropping.pieces.size());

    Collected ending;
    ending.answer = Taking::end_now;
    const auto start = Clock::now();
    outcome = runner.run(shell("exec yes"), ending);
    EXPECT_EQ(ProgramEnd::ended_by_host, outcome->end);
    EXPECT_EQ(1u, ending.pieces.size());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(HostProgramRunner, AMissingProgramDoesNotStart)
{
    HostProgramRunner runner;
    Collected taken;
    const auto outcome = runner.run({"/nonexistent/torven", {}, {}, 10}, taken);
    ASSERT_FALSE(outcome);
    EXPECT_EQ("No such file or directory", outcome.error().reason);
}

// However the host itself was started, and with its stop signals held back, a program gets
// every signal at its default and none blocked, in a process group of its own.
TEST(HostProgramRunner, ProgramsStartWithEverySignalAtItsDefaultNoneBlockedInAGroupOfTheirOwn)
{
    hold_stop_signals();
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGUSR1, SIG_IGN);
    HostProgramRunner runner;
    Collected status;
    ASSERT_EQ(ProgramEnd::exited, runner.run({"/bin/cat", {"/proc/self/status"}, {}, 10}, status)->end);
    std::signal(SIGQUIT, SIG_DFL);
    std::signal(SIGUSR1, SIG_DFL);
    // The C library's own spawn leaves its two internal signals (32 and 33) ignored; the
    // signals of 1 to 31 are what a program and a stop signal to its group rely on.
    for (const std::string field : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
        const auto at = status.output.find(field);
        ASSERT_NE(std::string::npos, at) << status.output;
        EXPECT_EQ(0u, std::stoull(status.output.substr(at + field.size() + 1, 16), nullptr, 16) & 0x7fffffffu)
            << status.output.substr(at, status.output.find('\n', at) - at);
    }
    Collected stat;
    ASSERT_EQ(ProgramEnd::exited, runner.run({"/bin/cat", {"/proc/self/stat"}, {}, 10}, stat)->end);
    // pid (comm) state ppid pgrp: the program leads its own group.
    std::istringstream fields(stat.output.substr(stat.output.rfind(')') + 2));
    std::string state;
    long parent = 0;
    long group = 0;
    fields >> state >> parent >> group;
    EXPECT_EQ(std::to_string(group) + " (cat)", stat.output.substr(0, stat.output.find(')') + 1));
}

// A program that ends has ended, also while others of its group hold its output open; they
// are ended with it. One still running at the limit is ended with its whole group.
TEST(HostProgramRunner, WhatAProgramLeftRunningEndsWithIt)
{
    HostProgramRunner runner;
    Collected holding;
    const auto start = Clock::now();
    auto outcome = runner.run(shell("sleep 30 & echo $!; exit 3", 20), holding);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "the program was taken to run as long as its child";
    EXPECT_EQ(ProgramEnd::exited, outcome->end);
    EXPECT_EQ(3, outcome->exit_code);
    ASSERT_FALSE(holding.output.empty());
    EXPECT_TRUE(gone_soon(holding.output.substr(0, holding.output.find('\n'))))
        << "the grandchild outlived the program";

    Collected detached;
    outcome = runner.run(shell("sleep 30 >/dev/null 2>&1 & echo $!; exec sleep 30", 1), detached);
    EXPECT_EQ(ProgramEnd::over_time, outcome->end);
    ASSERT_FALSE(detached.output.empty());
    EXPECT_TRUE(gone_soon(detached.output.substr(0, detached.output.find('\n'))))
        << "the grandchild outlived the limit";
}

// SIGCHLD ignored when the runner is called (the kernel would reap the program unseen): the
// runner takes SIGCHLD for its own, and the program's end and exit code are seen all the same.
TEST(HostProgramRunner, WithSigchldIgnoredTheProgramsEndIsSeen)
{
    std::signal(SIGCHLD, SIG_IGN);
    HostProgramRunner runner;
    Collected taken;
    const auto start = Clock::now();
    const auto outcome = runner.run(shell("echo hi; exit 4", 10), taken);
    std::signal(SIGCHLD, SIG_DFL);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(ProgramEnd::exited, outcome->end);
    EXPECT_EQ(4, outcome->exit_code);
    EXPECT_EQ("hi\n", taken.output);
}

// The session directory from its side: a program of the session writes into it, the host
// reads from it. Each of these runs `script` in the session directory.
struct SessionDirectory : ::testing::Test {
    void run_in_session(const std::string& script)
    {
        HostProgramRunner runner(&space);
        Collected taken;
        ProgramCall call = shell(script);
        call.in_session_directory = true;
        ASSERT_EQ(ProgramEnd::exited, runner.run(call, taken)->end) << taken.output;
    }
    std::string create()
    {
        auto created = space.create(parent.path);
        EXPECT_TRUE(created) << created.error().reason;
        return created ? created->path : "";
    }
    ScratchDir parent;
    HostSessionSpace space;
};

TEST_F(SessionDirectory, APrivateDirectoryWhosePlainFilesAloneCanBeRead)
{
    const std::string path = create();
    struct stat status {};
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 07777u);
    write_file(parent.path + "/outside.p01", "outside\r\n");
    run_in_session("echo 'part one' > test.p01 && ln -s '" + parent.path
                   + "/outside.p01' link.p01"
                     " && mkdir dir.p01 && echo x > dir.p01/inner && head -c 262145 /dev/zero > big.p01"
                     " && mkfifo fifo.p01");
    EXPECT_EQ("part one\n", space.read_file("TEST.P01"));
    // A FIFO opens without a writer and reads as empty at once: it must not pass for an empty part.
    for (const char* name : {"link.p01", "dir.p01", "none.p01", "big.p01", "fifo.p01"}) {
        EXPECT_EQ(std::nullopt, space.read_file(name)) << name;
    }
    space.remove();
    EXPECT_EQ(std::vector<std::string>{"outside.p01"}, list_directory(parent.path));

    const auto missing = space.create(parent.path + "/missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ("No such file or directory", missing.error().reason);
    EXPECT_TRUE(space.check_readable(parent.path));
    EXPECT_EQ("No such file or directory", space.check_readable(parent.path + "/missing").error().reason);
}

// Held from its creation on: a directory or link put in its place by name changes nothing of
// what the session reads, what its programs write, or what the end removes.
TEST_F(SessionDirectory, NothingCanBeSwappedInUnderTheSession)
{
    const std::string path = create();
    ScratchDir elsewhere;
    write_file(elsewhere.path + "/passwd", "root:x:0:0\n");
    ASSERT_EQ(0, ::rename(path.c_str(), (elsewhere.path + "/moved").c_str()));
    ASSERT_EQ(0, ::symlink(elsewhere.path.c_str(), path.c_str()));
    EXPECT_EQ(std::nullopt, space.read_file("PASSWD"));
    run_in_session("echo mine > test.p01");
    EXPECT_EQ("mine\n", space.read_file("test.p01"));
    EXPECT_EQ((std::vector<std::string>{"moved", "passwd"}), list_directory(elsewhere.path));
    space.remove();
    EXPECT_EQ("root:x:0:0\n", test_support::read_file(elsewhere.path + "/passwd"));
    ::unlink(path.c_str());
}

// As a mail or ssh daemon does: a SERVOUTDIR that others may write without the sticky bit is
// refused; with the sticky bit (as /tmp) no one else can rename what is the session's.
TEST_F(SessionDirectory, AnOutputDirectoryOthersMayWriteWithoutTheStickyBitIsRefused)
{
    struct Case {
        mode_t mode;
        bool refused;
    };
    for (const auto& c :
         {Case{0777, true}, Case{0775, true}, Case{0757, true}, Case{01777, false}, Case{0755, false}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(0, ::chmod(parent.path.c_str(), c.mode));
        const auto created = space.create(parent.path);
        EXPECT_EQ(c.refused, !created);
        if (c.refused) {
            EXPECT_EQ(ErrorKind::unsafe, created.error().kind);
        }
        space.remove();
    }
}

// Each live session holds a lock on its directory; one whose lock can be taken is gone, and
// the next session to start removes it. Nothing else is touched.
TEST_F(SessionDirectory, TheDirectoriesOfEndedSessionsAreSweptWhenASessionStarts)
{
    HostSessionSpace live;
    const auto alive = live.create(parent.path);
    ASSERT_TRUE(alive);
    ASSERT_TRUE(test_support::make_directory(parent.path + "/session-Gone01"));
    ASSERT_TRUE(test_support::make_directory(parent.path + "/session-Gone01/parts"));
    write_file(parent.path + "/session-Gone01/parts/test.p01", "left behind\r\n");
    ASSERT_TRUE(test_support::make_directory(parent.path + "/keep-me"));
    ASSERT_EQ(0, ::symlink((parent.path + "/keep-me").c_str(), (parent.path + "/session-Link01").c_str()));

    const auto created = space.create(parent.path);
    ASSERT_TRUE(created);
    EXPECT_EQ(std::vector<std::string>{"session-Gone01"}, created->swept);
    const auto names = list_directory(parent.path);
    EXPECT_EQ(4u, names.size()) << "the live session, this one, and what is no session's directory";
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "session-Gone01"));
    live.remove();
    space.remove();
    EXPECT_EQ((std::vector<std::string>{"keep-me", "session-Link01"}), list_directory(parent.path));
}

// What a program that failed left is what it made or replaced since the files were noted.
TEST_F(SessionDirectory, TheFilesMadeOrReplacedSinceTheyWereNotedAreRemoved)
{
    create();
    run_in_session("echo kept > kept.p01 && echo old > replaced.p01");
    space.note_files();
    run_in_session("echo new > new.p01 && echo newer > .replaced && mv .replaced replaced.p01");
    space.remove_new_files();
    EXPECT_EQ("kept\n", space.read_file("kept.p01"));
    EXPECT_EQ(std::nullopt, space.read_file("replaced.p01"));
    EXPECT_EQ(std::nullopt, space.read_file("new.p01"));
    space.remove();
}

// Each open appends; each line is headed by the UTC time and the process id.
TEST(FileLog, AppendsLinesHeadedByTheTimeAndTheProcessAndRefusesWhatCannotBeOpened)
{
    ScratchDir scratch;
    const std::string path = scratch.path + "/station.log";
    for (const char* line : {"first", "second"}) {
        auto log = open_file_log(path);
        ASSERT_TRUE(log) << log.error().reason;
        (*log)->write_line(line);
    }
    const std::string head =
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ station-host\\[" + std::to_string(::getpid()) + "\\]: ";
    EXPECT_TRUE(std::regex_match(test_support::read_file(path), std::regex(head + "first\n" + head + "second\n")))
        << test_support::read_file(path);

    const auto missing = open_file_log(scratch.path + "/missing/station.log");
    ASSERT_FALSE(missing);
    EXPECT_EQ("No such file or directory", missing.error().reason);
}

} // namespace
} // namespace platform
