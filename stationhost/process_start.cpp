// The start's calls into the process and the host: the one place station-host's start-up
// reaches the platform.
#include "stationhost/agw_serve.h"
#include "stationhost/start.h"

#include "platform/environment.h"
#include "platform/programs.h"
#include "platform/relay_host.h"
#include "platform/session_space.h"
#include "platform/stop_signals.h"

namespace stationhost {

// A newly opened descriptor gets the lowest free number, so this has to run before anything else
// is opened, or a log could land on 0, 1 or 2.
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

// In agw mode settings is not used, and the relay lives until serve_agw returns.
int ProcessStart::serve(const Options& options, const Settings& settings, platform::LogSink& log)
{
    if (options.mode == Mode::agw) {
        const auto relay = platform::open_host_relay();
        return serve_agw(options, *relay, log);
    }
    platform::HostLink link;
    platform::HostSessionSpace space;
    // The runner is given a pointer to space, so space is declared before it and destroyed after
    // it.
    platform::HostProgramRunner programs(&space);
    platform::HostDirectorySearch directories;
    // The namespace is needed: a plain serve would find this member instead of the free function.
    // The objects above last for the whole call, while log belongs to the caller.
    return stationhost::serve(options, settings, {link, programs, space, log, directories});
}

} // namespace stationhost
