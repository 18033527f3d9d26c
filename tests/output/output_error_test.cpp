// Runs each built tool with its standard output on a full device and on a pipe nobody reads.
#include "tests/support/run_program.h"

#include "platform/posix/exec_words.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace {

// `name` is more than a label: the full-device test expects it as the start of the tool's error
// message.
struct Tool {
    const char* name;
    const char* program;
    std::vector<std::string> args;
};

// Runs the tool with its standard output on a pipe whose reading end is already closed, and
// SIGPIPE at its default action as a login shell leaves it; the wait status.
int run_into_closed_pipe(const Tool& tool, const std::map<std::string, std::string>& environment)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return -1;
    }
    ::close(ends[0]);
    // The reading end is closed before the child exists, so even the tool's first write finds no
    // reader, whatever the timing.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // An ignored SIGPIPE is inherited through exec, and the tool would then see a failed write
    // instead of the signal. The set only counts with the flag on the next line.
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words{tool.program};
    words.insert(words.end(), tool.args.begin(), tool.args.end());
    const platform::posix::ExecWords argv(std::move(words));
    const platform::posix::ExecWords envp(test_support::environment_words(environment));

    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.program, &actions, &attributes, argv.get(), envp.get());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    // Stays -1 when the spawn fails, which on Linux does not read as death by SIGPIPE, so the
    // caller's check fails.
    int status = -1;
    if (spawned == 0) {
        ::waitpid(child, &status, 0);
    }
    return status;
}

class OutputErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, ::mkdir(offer.c_str(), 0755));
        ASSERT_EQ(0, ::mkdir(out.c_str(), 0755));
        test_support::write_file(offer + "/TEST.BIN", std::string(20000, 'x'));
    }

    // Members are initialised in the order declared: the paths need `root`, and `environment` and
    // `tools` need the paths.
    test_support::ScratchDir root;
    std::string offer = root.path + "/offer";
    std::string out = root.path + "/out";
    std::map<std::string, std::string> environment{{"SERVINDIR", offer}, {"SERVOUTDIR", out}};
    const Tool tools[5] = {
        {"torven", TORVEN_PROGRAM, {"TEST.BIN"}},
        {"lismet", LISMET_PROGRAM, {"*.*"}},
        {"qth", QTH_PROGRAM, {"jn48kp", "x", "x", "x"}},
        {"velorin", VELORIN_PROGRAM, {}},
        {"partjoin", PARTJOIN_PROGRAM, {"--check", offer + "/TEST.BIN"}},
    };
};

TEST_F(OutputErrors, AFullOutputIsOneLineOnStandardErrorAndExitCode74)
{
    for (const auto& tool : tools) {
        // With `sh -c`, the word after the script becomes `$0` and the rest `$@`, so the tool gets
        // its arguments unchanged, or none for velorin. The exec puts the tool in the shell's
        // place.
        std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" >/dev/full", tool.program};
        args.insert(args.end(), tool.args.begin(), tool.args.end());
        const auto result = test_support::run_program("/bin/sh", args, environment);
        EXPECT_EQ(74, result.exit_code) << tool.name;
        // All of standard error is compared, so a second message fails the test too.
        EXPECT_EQ(std::string(tool.name) + ": write error on standard output: No space left on device\n", result.error);
    }
}

TEST_F(OutputErrors, ABrokenPipeEndsTheToolAsItEndsAnyFilter)
{
    for (const auto& tool : tools) {
        const int status = run_into_closed_pipe(tool, environment);
        // A tool that handled the failed write and exited with 74 would give status 18944 (74 *
        // 256) on Linux and fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << tool.name << " status " << status;
    }
}

} // namespace
