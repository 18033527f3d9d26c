// Runs the built qth as the host terminal does: real arguments, a real environment, and
// the bytes of standard output, standard error and the exit code compared.

#include "locator/expected_texts.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// This process's environment with QTH removed, then set to `qth` when given.
std::vector<std::string> environment_with(const std::optional<std::string>& qth)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "QTH=", 4) != 0) {
            entries.emplace_back(*entry);
        }
    }
    if (qth) {
        entries.push_back("QTH=" + *qth);
    }
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (auto& text : texts) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

Outcome run_qth(std::vector<std::string> arguments, const std::optional<std::string>& qth)
{
    arguments.insert(arguments.begin(), "qth");
    std::vector<std::string> environment = environment_with(qth);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, QTH_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    Outcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << QTH_PROGRAM;
    } else {
        // The outputs are a few hundred bytes, well within a pipe's buffer.
        outcome.out = read_all(out_pipe[0]);
        outcome.err = read_all(err_pipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    return outcome;
}

using locator::expected::jn48aa_report;
using locator::expected::jn48kp_report;
using locator::expected::usage_text;

struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::optional<std::string> qth;
    int code;
    std::string out;
};

TEST(QthProgram, OutputBytesAndExitCodes)
{
    const Case cases[] = {
        {"one place", {"jn48kp", "x", "x", "x"}, std::nullopt, 0, jn48kp_report},
        {"empty QTH", {"jn48kp", "x", "x", "x"}, "", 0, jn48kp_report},
        {"QTH in degrees form", {"jn48aa", "x", "x", "x"}, "9 east 48 30 north", 1, usage_text},
        {"two places, QTH not consulted", {"jn48aa", "9", "east", "48", "30", "north", "x", "x", "x"}, "jo62qm", 0,
         jn48aa_report},
        {"equal places", {"JN48KP", "x", "x", "x"}, "jn48kp", 0,
         "qth:    8 52' 30\" East   48 38' 45\" North  -->  JN48KP = EI25e\r\n"},
        {"no arguments", {}, "jn48kp", 1, usage_text},
        {"two trailing arguments only", {"jn48kp", "x", "x"}, std::nullopt, 1, usage_text},
        {"bad second place", {"jn48kp", "EI81e", "x", "x", "x"}, std::nullopt, 1, usage_text},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_qth(c.arguments, c.qth);
        EXPECT_EQ(c.code, outcome.code) << c.what;
        EXPECT_EQ(c.out, outcome.out) << c.what;
        EXPECT_EQ("", outcome.err) << c.what;
    }
}

TEST(QthProgram, TakesTheSecondPlaceFromQth)
{
    const Outcome outcome = run_qth({"jn48kp", "x", "x", "x"}, "jo62qm");
    EXPECT_EQ(0, outcome.code);
    EXPECT_EQ(locator::expected::jn48kp_jo62qm_report, outcome.out);
}

} // namespace
