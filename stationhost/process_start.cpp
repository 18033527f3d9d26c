// The start's calls into the process and the host: the one place station-host's start-up
// reaches the platform.
#include "stationhost/agw_serve.h"
#include "stationhost/start.h"

#include "stationhost/relay.h"

#include "platform/environment.h"
#include "platform/programs.h"
#include "platform/relay_host.h"
#include "platform/session_space.h"
#include "platform/stop_signals.h"

#include <chrono>

namespace stationhost {
namespace {

// How long a remote turned away is given to take its line.
constexpr int turn_away_ms = 2000;

} // namespace

platform::Result<platform::ClosedStandardDescriptors> ProcessStart::fill_closed_standard_descriptors()
{
    return platform::fill_closed_standard_descriptors();
}

void ProcessStart::prepare_process()
{
    platform::hold_stop_signals();
    platform::close_on_exec_from_3();
}

std::optional<std::string> ProcessStart::environment_value(const char* name)
{
    return platform::environment_value(name);
}

platform::Result<std::unique_ptr<platform::LogSink>> ProcessStart::open_file_log(const std::string& path)
{
    return platform::open_file_log(path);
}

std::unique_ptr<platform::LogSink> ProcessStart::open_system_log()
{
    return platform::open_system_log("station-host");
}

std::string ProcessStart::own_directory()
{
    return platform::own_program_directory(argv0);
}

std::string ProcessStart::absolute_path(const std::string& path)
{
    return platform::absolute_path(path);
}

void ProcessStart::turn_away(std::string_view text, LineEnd line_end)
{
    platform::HostLink link;
    const std::string line = convert_line_ends(text, line_end);
    std::size_t written = 0;
    std::string arrived;
    auto last_taken = std::chrono::steady_clock::now();
    while (written < line.size()
           && link.send(std::string_view(line).substr(written), written, arrived, last_taken, turn_away_ms)
                  == platform::LinkStatus::input) {
    }
    link.finish(turn_away_ms);
}

int ProcessStart::serve(const Options& options, const Settings& settings, platform::LogSink& log)
{
    if (options.mode == Mode::agw) {
        const auto relay = platform::open_host_relay();
        return serve_agw(options, *relay, log);
    }
    platform::HostLink link;
    platform::HostSessionSpace space;
    platform::HostProgramRunner programs(&space);
    platform::HostDirectorySearch directories;
    return stationhost::serve(options, settings, {link, programs, space, log, directories});
}

} // namespace stationhost
