// station-host MODE [OPTIONS] [PROGRAM [ARGUMENT...]] (or --help, --version): serves one
// remote station on the connection its caller hands over as standard input and output, runs
// the station's programs for it and sends the part files their read commands name.
#include "stationhost/options.h"
#include "stationhost/session.h"

#include "platform/environment.h"
#include "platform/link.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "platform/session_space.h"
#include "platform/stop_signals.h"
#include "platform/text_out.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exit_configuration = 1;

int refuse_to_start(platform::LogSink& log, const std::string& message, bool show_usage)
{
    platform::FileSink errors(stderr);
    platform::print_log(errors, "station-host: %s\n%s", message.c_str(), show_usage ? stationhost::usage_text : "");
    log.write_line("not started: " + message);
    return exit_configuration;
}

// --help and --version: on standard output, for a person at a terminal.
int answer(stationhost::Asked asked)
{
    platform::FileSink out(stdout);
    platform::FileSink errors(stderr);
    if (asked == stationhost::Asked::help) {
        platform::print_log(out, "%s%s", stationhost::usage_text, stationhost::help_text_of_options);
    } else {
        platform::print_log(out, "station-host %s\n", STATION_VERSION);
    }
    return platform::close_output(out, "station-host", 0, errors);
}

} // namespace

int main(int argc, char** argv)
{
    const auto closed = platform::fill_closed_standard_descriptors();
    platform::hold_stop_signals();
    platform::close_on_exec_from_3();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = stationhost::parse_options(args);
    if (parsed.asked != stationhost::Asked::session) {
        return answer(parsed.asked);
    }

    std::unique_ptr<platform::LogSink> log;
    std::string log_error;
    if (parsed.options && parsed.options->log_file) {
        auto opened = platform::open_file_log(*parsed.options->log_file);
        if (opened) {
            log = std::move(*opened);
        } else {
            log_error = opened.error().reason;
        }
    }
    if (!log) {
        log = platform::open_system_log("station-host");
    }
    if (!parsed.options) {
        return refuse_to_start(*log, parsed.error, true);
    }
    if (!closed) {
        return refuse_to_start(*log, "cannot open /dev/null: " + closed.error().reason, false);
    }
    if (closed->input || closed->output) {
        return refuse_to_start(*log, std::string(closed->input ? "standard input" : "standard output")
                                         + " is closed: there is no connection to serve", false);
    }
    const auto& options = *parsed.options;
    if (!log_error.empty()) {
        return refuse_to_start(*log, "cannot open the log file " + *options.log_file + ": " + log_error, false);
    }

    stationhost::Settings settings;
    settings.version = STATION_VERSION;
    const auto offer_dir = platform::environment_value("SERVINDIR");
    const auto output_dir = platform::environment_value("SERVOUTDIR");
    if (!offer_dir || !output_dir) {
        return refuse_to_start(*log, !offer_dir ? "SERVINDIR is not set" : "SERVOUTDIR is not set", false);
    }
    settings.offer_dir = platform::absolute_path(*offer_dir);
    settings.output_dir = *output_dir;
    if (options.info_file) {
        std::ifstream info(*options.info_file, std::ios::binary);
        if (!info) {
            return refuse_to_start(*log, "cannot read the --info file " + *options.info_file, false);
        }
        settings.info_text = std::string(std::istreambuf_iterator<char>(info), std::istreambuf_iterator<char>());
    }
    settings.programs_dir = options.programs_dir ? *options.programs_dir
                                                 : platform::own_program_directory(argc > 0 ? argv[0] : nullptr);
    if (settings.programs_dir.empty()) {
        return refuse_to_start(*log, "cannot tell where the programs are; give --programs DIR", false);
    }

    platform::HostLink link;
    platform::HostSessionSpace space;
    platform::HostProgramRunner programs(&space);
    return stationhost::serve(options, settings, {link, programs, space, *log});
}
