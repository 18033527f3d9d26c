#pragma once
// station-host's start, up to the session: the standard descriptors and the signals made what a
// session needs, the command line, the log, the settings from the environment and the --info
// file, and where the programs are. A start that cannot serve is refused with one line on
// standard error and in the log.

#include "stationhost/options.h"
#include "stationhost/session.h"

#include "platform/files.h"
#include "platform/link.h"
#include "platform/log.h"
#include "platform/result.h"
#include "platform/text_out.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace stationhost {

/// A start that cannot serve: a bad command line or configuration.
inline constexpr int exit_configuration = 1;

/// What the start asks of the process and the host, in the order it asks.
struct StartHost {
    virtual ~StartHost() = default;
    /// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: the first call, before
    /// anything is opened that could take their numbers.
    virtual platform::Result<platform::ClosedStandardDescriptors> fill_closed_standard_descriptors() = 0;
    /// The stop signals held and the others as a session needs them, whatever the caller handed
    /// over; the descriptors from 3 on kept from the programs.
    virtual void prepare_process() = 0;
    /// The environment variable `name`; none when it is not set or empty.
    virtual std::optional<std::string> environment_value(const char* name) = 0;
    /// The --log file, opened for appending.
    virtual platform::Result<std::unique_ptr<platform::LogSink>> open_file_log(const std::string& path) = 0;
    /// The system log.
    virtual std::unique_ptr<platform::LogSink> open_system_log() = 0;
    /// The directory that holds station-host's own file; empty when it cannot be told.
    virtual std::string own_directory() = 0;
    /// `path` as it names the same from any working directory.
    virtual std::string absolute_path(const std::string& path) = 0;
    /// Serves the connection the caller handed over, logging to `log`; the exit code.
    virtual int serve(const Options& options, const Settings& settings, platform::LogSink& log) = 0;
    /// Tells the remote on the connection the caller handed over `text` (in "\n" line ends) and
    /// ends the link as a session does, so that the line reaches it.
    virtual void turn_away(std::string_view text, LineEnd line_end) = 0;
};

/// The whole run of station-host: `args` are the words after the program name, `version` what
/// --version and //VERsion show. --help and --version are answered on `out`; a refused start
/// gets its line on `errors` (and the usage, for a bad command line). Returns the exit code.
int start(std::span<const std::string_view> args, std::string_view version, StartHost& host,
          platform::FileService& files, platform::ByteSink& out, platform::ByteSink& errors);

/// The process itself and the host's services; `argv0` is the program's name as it was started.
struct ProcessStart final : StartHost {
    explicit ProcessStart(const char* argv0) : argv0(argv0) {}
    platform::Result<platform::ClosedStandardDescriptors> fill_closed_standard_descriptors() override;
    void prepare_process() override;
    std::optional<std::string> environment_value(const char* name) override;
    platform::Result<std::unique_ptr<platform::LogSink>> open_file_log(const std::string& path) override;
    std::unique_ptr<platform::LogSink> open_system_log() override;
    std::string own_directory() override;
    std::string absolute_path(const std::string& path) override;
    int serve(const Options& options, const Settings& settings, platform::LogSink& log) override;
    void turn_away(std::string_view text, LineEnd line_end) override;

    const char* argv0;
};

} // namespace stationhost
