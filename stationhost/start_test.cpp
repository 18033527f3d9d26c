/*
 * Runs the whole start against a host held in memory and checks what it served, printed and
 * logged. The fake host answers from plain fields that a test changes beforehand, and records the
 * calls that matter for order and the settings that reach serve. Its logs write into one shared
 * list, each line marked with the log it came from, so a test can tell the log file from the
 * system log. The fixture keeps one host for a whole test, while the table of refusals makes a new
 * one for each case.
 */
#include "stationhost/start.h"

#include "platform/fake/fake_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace stationhost {
namespace {

// A log that tells the test which one it is and keeps its lines.
struct NamedLog final : platform::LogSink {
    // The lines are held by reference because start destroys its log on return; the list belongs
    // to the fake host and can still be read afterwards.
    NamedLog(std::string name, std::vector<std::string>& lines) : name(std::move(name)), lines(lines) {}
    void write_line(std::string_view line) override { lines.push_back(name + ": " + std::string(line)); }
    std::string name;
    std::vector<std::string>& lines;
};

// The process and the host in memory: what each call answers, and every call in order.
struct FakeStart final : StartHost {
    platform::Result<platform::ClosedStandardDescriptors> fill_closed_standard_descriptors() override
    {
        calls.push_back("fill descriptors");
        return closed;
    }
    void prepare_process() override { calls.push_back("prepare process"); }
    std::optional<std::string> environment_value(const char* name) override
    {
        // Lookups here, like own_directory and absolute_path, leave no entry in calls, so the
        // expected order lists only descriptors, process, logs and serve.
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    platform::Result<std::unique_ptr<platform::LogSink>> open_file_log(const std::string& path) override
    {
        calls.push_back("open log " + path);
        // An empty log_failure means that the file opens; any other text becomes the reason of the
        // error.
        if (!log_failure.empty()) {
            return platform::Error{platform::ErrorKind::system, log_failure};
        }
        return std::unique_ptr<platform::LogSink>(std::make_unique<NamedLog>(path, log_lines));
    }
    std::unique_ptr<platform::LogSink> open_system_log() override
    {
        calls.push_back("open system log");
        return std::make_unique<NamedLog>("system", log_lines);
    }
    std::string own_directory() override { return own; }
    std::string absolute_path(const std::string& path) override
    {
        // A fixed prefix stands for the working directory, so "offer" becomes "/here/offer" and
        // "/offer" stays as it is.
        return path.starts_with('/') ? path : "/here/" + path;
    }
    int serve(const Options& options, const Settings& settings, platform::LogSink& log) override
    {
        calls.push_back("serve");
        // Copies are kept because the options and settings are locals of start, gone once it
        // returns. An empty served_settings therefore also shows that no session was served.
        served_options = options;
        served_settings = settings;
        log.write_line("served");
        return 0;
    }

    // By default no descriptor was found closed, so a test that sets nothing gets as far as serve.
    platform::Result<platform::ClosedStandardDescriptors> closed = platform::ClosedStandardDescriptors{};
    std::map<std::string, std::string> environment{{"SERVINDIR", "offer"}, {"SERVOUTDIR", "/srv/out"}};
    std::string log_failure;
    std::string own = "/usr/lib/station";
    std::vector<std::string> calls;
    std::vector<std::string> log_lines;
    std::optional<Options> served_options;
    std::optional<Settings> served_settings;
};

// The host and both sinks live through a whole test, so calls, log lines and printed text add up
// over several starts unless a test clears them.
struct Start : ::testing::Test {
    int start_with(std::vector<std::string_view> args) { return start(args, "1.0.0", host, files, out, errors); }

    FakeStart host;
    platform::FakeFileService files;
    platform::StringSink out;
    platform::StringSink errors;
};

TEST_F(Start, ASessionGetsItsSettingsFromTheEnvironmentAndTheOptions)
{
    files.offered["/etc/station/info"] = {"Station in JN48KP.\r\n"};
    EXPECT_EQ(0, start_with({"session", "--call", "DB0ABC", "--info", "/etc/station/info", "--log", "/var/log/host"}));
    ASSERT_TRUE(host.served_settings);
    EXPECT_EQ("/here/offer", host.served_settings->offer_dir); // the programs run elsewhere
    EXPECT_EQ("/srv/out", host.served_settings->output_dir);
    EXPECT_EQ("/usr/lib/station", host.served_settings->programs_dir);
    EXPECT_EQ("Station in JN48KP.\r\n", host.served_settings->info_text);
    EXPECT_EQ("1.0.0", host.served_settings->version);
    EXPECT_EQ("DB0ABC", host.served_options->call);
    // Nothing is opened before the closed descriptors are filled: it would take their numbers.
    EXPECT_EQ((std::vector<std::string>{"fill descriptors", "prepare process", "open log /var/log/host", "serve"}),
              host.calls);
    EXPECT_EQ(std::vector<std::string>{"/var/log/host: served"}, host.log_lines);
    EXPECT_EQ("", out.text + errors.text);

    // Cleared so that the checks below cannot pass on what the first start left. The log lines are
    // not cleared, which is why only the last one is compared.
    host.served_settings.reset();
    EXPECT_EQ(0, start_with({"session", "--programs", "/opt/programs"}));
    EXPECT_EQ("/opt/programs", host.served_settings->programs_dir);
    // Without --info the text stays unset, which is different from an empty text.
    EXPECT_FALSE(host.served_settings->info_text);
    EXPECT_EQ("system: served", host.log_lines.back());
}

TEST_F(Start, HelpAndVersionAreAnsweredOnStandardOutput)
{
    EXPECT_EQ(0, start_with({"--version"}));
    EXPECT_EQ("station-host 1.0.0\n", out.text);
    out.text.clear();
    // Help wins even after a mode and other options. It is answered before a log is opened or the
    // environment read, hence the empty log.
    EXPECT_EQ(0, start_with({"session", "--call", "X", "--help"}));
    EXPECT_EQ(std::string(usage_text) + help_text_of_options, out.text);
    EXPECT_EQ("", errors.text);
    EXPECT_EQ(std::vector<std::string>{}, host.log_lines);
}

// Each refusal: one line on standard error and the same in the log, the usage after a bad
// command line, exit code 1, and no session.
TEST_F(Start, AStartThatCannotServeIsRefusedWithOneLine)
{
    struct Case {
        const char* what;
        std::vector<std::string_view> args;
        std::string message;
        // The log expected to hold the refusal. Only a case whose log file opens before the fault
        // needs to name another, as the one without SERVINDIR does.
        const char* log = "system";
    };
    const Case cases[] = {
        {"a bad command line", {"serve"}, "unknown mode serve: session, request, run or agw"},
        {"a log file that cannot be opened",
         {"session", "--log", "/var/log/host"},
         "cannot open the log file /var/log/host: Permission denied"},
        {"SERVINDIR not set", {"session", "--log", "/var/log/host"}, "SERVINDIR is not set", "/var/log/host"},
        {"SERVOUTDIR not set", {"session"}, "SERVOUTDIR is not set"},
        {"an --info file that is missing",
         {"session", "--info", "/etc/none"},
         "cannot read the --info file /etc/none: No such file or directory"},
        {"an --info file that is no file",
         {"session", "--info", "/etc"},
         "cannot read the --info file /etc: Is a directory"},
        {"an --info file that cannot be read through",
         {"run", "--info", "/etc/bad", "qth"},
         "cannot read the --info file /etc/bad: Input/output error"},
        {"no programs directory", {"request", "lismet"}, "cannot tell where the programs are; give --programs DIR"},
    };
    files.not_files.insert("/etc");
    // The read error must refuse the start as a whole; a part of the text must not reach a
    // session.
    files.offered["/etc/bad"] = {"half", 0, "Input/output error"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case keeps its faults and log lines from the next one.
        FakeStart fresh;
        // The fault is chosen by how the expected message begins. A case that matches no branch
        // runs on the default host, so its fault must come from its arguments or from files; a new
        // kind of host fault needs a branch here.
        if (c.message.starts_with("cannot open the log")) {
            fresh.log_failure = "Permission denied";
        } else if (c.message.starts_with("SERVINDIR")) {
            fresh.environment.erase("SERVINDIR");
        } else if (c.message.starts_with("SERVOUTDIR")) {
            fresh.environment.erase("SERVOUTDIR");
        } else if (c.message.starts_with("cannot tell")) {
            fresh.own.clear();
        }
        errors.text.clear();
        EXPECT_EQ(exit_configuration, start(c.args, "1.0.0", fresh, files, out, errors));
        const std::string usage = c.message.starts_with("unknown mode") ? usage_text : "";
        EXPECT_EQ("station-host: " + c.message + "\n" + usage, errors.text);
        // Comparing the whole list proves that there is exactly one line and in which log, for
        // example "/var/log/host: not started: SERVINDIR is not set".
        EXPECT_EQ(std::vector<std::string>{std::string(c.log) + ": not started: " + c.message}, fresh.log_lines);
        EXPECT_FALSE(fresh.served_settings);
        // The sink is never cleared in this loop, so this also covers the cases before.
        EXPECT_EQ("", out.text);
    }
}

TEST_F(Start, WithoutAConnectionThereIsNoSession)
{
    // The values stand for input, output and errors in that order. Here output and errors were
    // closed, and the message names only the output, as a closed standard error is no reason to
    // refuse.
    host.closed = platform::ClosedStandardDescriptors{false, true, true};
    EXPECT_EQ(exit_configuration, start_with({"session"}));
    EXPECT_EQ("station-host: standard output is closed: there is no connection to serve\n", errors.text);
    host.closed = platform::ClosedStandardDescriptors{true, true, false};
    errors.text.clear();
    EXPECT_EQ(exit_configuration, start_with({"session"}));
    EXPECT_EQ("station-host: standard input is closed: there is no connection to serve\n", errors.text);
    // Standard error alone may be closed: what goes there is lost, the session is served.
    host.closed = platform::ClosedStandardDescriptors{false, false, true};
    EXPECT_EQ(0, start_with({"session"}));
    // An error in place of the three flags: the descriptors could not be filled at all. The system
    // log is still opened and gets the refusal, as its last line shows.
    host.closed = platform::Error{platform::ErrorKind::system, "No such file or directory"};
    errors.text.clear();
    EXPECT_EQ(exit_configuration, start_with({"session"}));
    EXPECT_EQ("station-host: cannot open /dev/null: No such file or directory\n", errors.text);
    EXPECT_EQ("system: not started: cannot open /dev/null: No such file or directory", host.log_lines.back());
}

} // namespace
} // namespace stationhost
