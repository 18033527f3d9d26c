/*
 * Takes the process from its raw arguments to a running session or an exit code. The steps depend
 * on their order: descriptors and signals first, then the command line, then a log, and only then
 * the checks that may refuse, so that a refusal has a log to go to. Settings are gathered last and
 * handed with the options and the log to the host's serve, whose result becomes the exit code.
 * Everything outside goes through the host, the file service and the two sinks, so tests can
 * replace them.
 */
#include "stationhost/start.h"

#include <array>

namespace stationhost {
namespace {

// Returns the exit code so that a caller can report and leave in one statement. The usage goes to
// the error sink alone; the log gets just the one line.
int refuse_to_start(platform::LogSink& log, platform::ByteSink& errors, const std::string& message, bool show_usage)
{
    platform::print_log(errors, "station-host: %s\n%s", message.c_str(), show_usage ? usage_text : "");
    log.write_line("not started: " + message);
    return exit_configuration;
}

// --help and --version: on standard output, for a person at a terminal.
int answer(Asked asked, std::string_view version, platform::ByteSink& out)
{
    if (asked == Asked::help) {
        platform::print_log(out, "%s%s", usage_text, help_text_of_options);
    } else {
        // A string_view need not end in a null byte, so its length is passed along with the
        // pointer.
        platform::print_log(out, "station-host %.*s\n", static_cast<int>(version.size()), version.data());
    }
    return 0;
}

// The whole --info file, through the file service, or why it cannot be had: it is no regular
// file, or cannot be opened or read to its end.
platform::Result<std::string> read_info(platform::FileService& files, const std::string& path)
{
    auto opened = files.open_input(path);
    if (!opened) {
        return opened.error();
    }
    std::string text;
    std::array<unsigned char, 16384> buffer;
    for (;;) {
        const auto got = (*opened)->read(buffer);
        if (!got) {
            return got.error();
        }
        // Zero bytes is the end of the file, the one way out with a text. A read that fails
        // earlier drops what was gathered, so half a file is never returned.
        if (*got == 0) {
            return text;
        }
        text.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

} // namespace

int start(std::span<const std::string_view> args, std::string_view version, StartHost& host,
          platform::FileService& files, platform::ByteSink& out, platform::ByteSink& errors)
{
    // The result is kept and judged further down, once a log is open to record a failure.
    const auto closed = host.fill_closed_standard_descriptors();
    host.prepare_process();
    const auto parsed = parse_options(args);
    if (parsed.asked != Asked::session) {
        return answer(parsed.asked, version, out);
    }

    // The log file when it can be opened; else the system log, which then tells why not.
    std::unique_ptr<platform::LogSink> log;
    std::optional<platform::Error> log_failure;
    if (parsed.options && parsed.options->log_file) {
        auto opened = host.open_file_log(*parsed.options->log_file);
        if (opened) {
            log = std::move(*opened);
        } else {
            log_failure = opened.error();
        }
    }
    if (!log) {
        log = host.open_system_log();
    }
    if (!parsed.options) {
        return refuse_to_start(*log, errors, parsed.error, true);
    }
    // Must come before closed is dereferenced below.
    if (!closed) {
        return refuse_to_start(*log, errors, "cannot open /dev/null: " + closed.error().reason, false);
    }
    // agw serves the connections a TNC brings, not one handed over.
    if (parsed.options->mode != Mode::agw && (closed->input || closed->output)) {
        // With both closed, standard input is the one named.
        return refuse_to_start(*log, errors,
                               std::string(closed->input ? "standard input" : "standard output")
                                   + " is closed: there is no connection to serve",
                               false);
    }
    const auto& options = *parsed.options;
    // The log is the system log here, since the file gave none. A log_failure is set only when
    // log_file has a value, so the dereference holds.
    if (log_failure) {
        return refuse_to_start(*log, errors,
                               "cannot open the log file " + *options.log_file + ": " + log_failure->reason, false);
    }

    Settings settings;
    settings.version = version;
    const auto offer_dir = host.environment_value("SERVINDIR");
    const auto output_dir = host.environment_value("SERVOUTDIR");
    if (!offer_dir || !output_dir) {
        return refuse_to_start(*log, errors, !offer_dir ? "SERVINDIR is not set" : "SERVOUTDIR is not set", false);
    }
    // Programs run in the session's directory, where a relative path would name another place.
    settings.offer_dir = host.absolute_path(*offer_dir);
    settings.output_dir = *output_dir;
    if (options.info_file) {
        auto info = read_info(files, *options.info_file);
        if (!info) {
            return refuse_to_start(
                *log, errors, "cannot read the --info file " + *options.info_file + ": " + info.error().reason, false);
        }
        settings.info_text = std::move(*info);
    }
    // The host is asked for its own directory only when --programs is not given.
    settings.programs_dir = options.programs_dir ? *options.programs_dir : host.own_directory();
    if (settings.programs_dir.empty()) {
        return refuse_to_start(*log, errors, "cannot tell where the programs are; give --programs DIR", false);
    }
    return host.serve(options, settings, *log);
}

} // namespace stationhost
