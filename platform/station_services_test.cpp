// The host services of station-host against the real system: the link on every kind of
// descriptor, programs started without a shell, and the session directory.
#include "platform/link.h"
#include "platform/programs.h"
#include "platform/session_space.h"

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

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
        EXPECT_EQ(LinkStatus::timeout, link.send(bytes, written, arrived, 300));
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::milliseconds(1000));
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, bytes.size());

        ASSERT_EQ(7, ::write(ends.remote_input, "//CUT\r\n", 7));
        start = Clock::now();
        EXPECT_EQ(LinkStatus::input, link.send(std::string_view(bytes).substr(written), written, arrived, 5000));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ("//CUT\r\n", arrived);
    }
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
        std::size_t written = 0;
        std::string arrived;
        const auto start = Clock::now();
        EXPECT_EQ(LinkStatus::closed, link.send("hello\r\n", written, arrived, 5000));
        EXPECT_EQ(LinkStatus::closed, link.receive(arrived, 5000));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }
    const int invalid = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(0, ::close(invalid));
    HostLink nowhere(invalid, invalid);
    std::size_t written = 0;
    std::string arrived;
    const auto start = Clock::now();
    EXPECT_EQ(LinkStatus::closed, nowhere.send("hello\r\n", written, arrived, 5000));
    EXPECT_EQ(LinkStatus::closed, nowhere.receive(arrived, 5000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(HostProgramRunner, OutputAndErrorsAreKeptApartAndTheExitCodeComesBack)
{
    HostProgramRunner runner;
    const auto outcome = runner.run({"/bin/sh", {"-c", "echo out; echo err >&2; echo \"$0 $#\"; cat; exit 3", "x y"},
                                     {"PATH=/bin"}, 10});
    EXPECT_EQ(ProgramEnd::exited, outcome.end);
    EXPECT_EQ(3, outcome.exit_code);
    EXPECT_EQ("out\nx y 0\n", outcome.output) << "one argument each; standard input is /dev/null";
    EXPECT_EQ("err\n", outcome.errors);
}

TEST(HostProgramRunner, AProgramOverItsTimeIsEnded)
{
    HostProgramRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = runner.run({"/bin/sh", {"-c", "echo begun; exec sleep 30"}, {}, 1});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ProgramEnd::over_time, outcome.end);
    EXPECT_EQ("begun\n", outcome.output);
}

TEST(HostProgramRunner, AMissingProgramDoesNotStart)
{
    HostProgramRunner runner;
    const auto outcome = runner.run({"/nonexistent/torven", {}, {}, 10});
    EXPECT_EQ(ProgramEnd::not_started, outcome.end);
    EXPECT_EQ("No such file or directory", outcome.start_error);
}

TEST(HostSessionSpace, APrivateDirectoryWhosePlainFilesAloneCanBeRead)
{
    ScratchDir parent;
    HostSessionSpace space;
    std::string error;
    const auto directory = space.create(parent.path, error);
    ASSERT_TRUE(directory) << error;
    struct stat status {};
    ASSERT_EQ(0, ::stat(directory->c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 0777u);

    write_file(*directory + "/test.p01", "part one\r\n");
    write_file(parent.path + "/outside.p01", "outside\r\n");
    ASSERT_EQ(0, ::symlink((parent.path + "/outside.p01").c_str(), (*directory + "/link.p01").c_str()));
    ASSERT_EQ(0, ::mkdir((*directory + "/dir.p01").c_str(), 0700));
    write_file(*directory + "/dir.p01/inner", "x");
    EXPECT_EQ("part one\r\n", space.read_file(*directory, "TEST.P01"));
    EXPECT_EQ(std::nullopt, space.read_file(*directory, "link.p01"));
    EXPECT_EQ(std::nullopt, space.read_file(*directory, "dir.p01"));
    EXPECT_EQ(std::nullopt, space.read_file(*directory, "none.p01"));

    space.remove(*directory);
    EXPECT_EQ(std::vector<std::string>{"outside.p01"}, list_directory(parent.path));
    EXPECT_FALSE(space.create(parent.path + "/missing", error));
    EXPECT_EQ("No such file or directory", error);
    EXPECT_EQ("", space.readable_directory_problem(parent.path));
    EXPECT_EQ("No such file or directory", space.readable_directory_problem(parent.path + "/missing"));
}

} // namespace
} // namespace platform
