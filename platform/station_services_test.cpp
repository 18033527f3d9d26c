// The host services of station-host against the real system: programs started without a
// shell, and the session directory.
#include "platform/programs.h"
#include "platform/session_space.h"

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace platform {
namespace {

using test_support::list_directory;
using test_support::ScratchDir;
using test_support::write_file;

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
