/*
 * Turns the words after the program name into a ParsedOptions: filled Options, or one error line,
 * or the word that help or version was asked for. parse_options reads the mode first, then walks
 * the words that begin with two dashes, and what is left is PROGRAM with its arguments. Each
 * option goes to set_option or, in agw mode, to set_agw_option when is_agw_option claims its name.
 * Both setters report by string, empty for success, and the first error ends the parse, so
 * half-filled Options are not returned.
 */
#include "stationhost/options.h"

#include "platform/dos_rules.h"
#include "stationhost/line_reader.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace stationhost {

const char* const usage_text = "usage: station-host session [OPTIONS]\n"
                               "       station-host request [OPTIONS] PROGRAM [FIXED-ARGUMENT...]\n"
                               "       station-host run [OPTIONS] PROGRAM [ARGUMENT...]\n"
                               "       station-host agw --call CALL[-SSID] [--call ...] [--tnc HOST:PORT] [OPTIONS]\n"
                               "PROGRAM is torven, lismet or qth. The options come before PROGRAM; the words\n"
                               "after it are its arguments. See station-host(1) for the options.\n";

// The defaults and limits in this text are written by hand: a change to idle_default_s, for one,
// has to be repeated here.
const char* const help_text_of_options =
    "Options:\n"
    "  --call CALL            the station's own call (default NOCALL)\n"
    "  --remote CALL          the remote station's call, for the log and for qth\n"
    "  --offer LIST           the programs a session offers (default: all three)\n"
    "  --line-end crlf|cr|lf  the line end sent to the remote (default crlf)\n"
    "  --idle SECONDS         no line, or no byte taken, this long ends it (600)\n"
    "  --qth LOCATOR          the station's own locator, for qth\n"
    "  --info FILE            the text //Info sends\n"
    "  --programs DIR         where the programs are (default: beside station-host)\n"
    "  --log FILE             log to FILE instead of the system log\n"
    "agw (--call once for each call to serve; the line end is cr unless --line-end):\n"
    "  --tnc HOST:PORT        the TNC's AGW interface (default 127.0.0.1:8000)\n"
    "  --paclen BYTES         the most bytes a data frame carries (default 256)\n"
    "  --help, --version      this text; the version\n";

namespace {

// Compares exactly, so "Session" is no mode.
std::optional<Mode> mode_of(std::string_view word)
{
    if (word == "session") {
        return Mode::session;
    }
    if (word == "request") {
        return Mode::request;
    }
    if (word == "run") {
        return Mode::run;
    }
    if (word == "agw") {
        return Mode::agw;
    }
    return std::nullopt;
}

// The options that take a value.
constexpr std::array<std::string_view, 9> option_names{"call", "remote",   "info", "qth",  "programs",
                                                       "log",  "line-end", "idle", "offer"};

// Guards set_option, whose chain of names has no last else: a name listed in option_names but
// missing from that chain would be accepted and do nothing.
bool is_option(std::string_view name)
{
    return std::find(option_names.begin(), option_names.end(), name) != option_names.end();
}

// Sets the option `name`, one of `option_names`, from `value`; an error message, or empty.
std::string set_option(Options& options, std::string_view name, std::string_view value)
{
    const std::string shown(name);
    // An option left without a value arrives here as an empty one, so "--call" as the last word
    // and "--offer=" get the same message.
    if (value.empty() || platform::dos::has_control_char(value)) {
        return "--" + shown + " needs a value without control characters";
    }
    if (name == "call") {
        options.call = value;
    } else if (name == "remote") {
        options.remote = value;
    } else if (name == "info") {
        options.info_file = std::string(value);
    } else if (name == "qth") {
        options.qth = std::string(value);
    } else if (name == "programs") {
        options.programs_dir = std::string(value);
    } else if (name == "log") {
        options.log_file = std::string(value);
    } else if (name == "line-end") {
        if (value == "crlf") {
            options.line_end = LineEnd::crlf;
        } else if (value == "cr") {
            options.line_end = LineEnd::cr;
        } else if (value == "lf") {
            options.line_end = LineEnd::lf;
        } else {
            return "--line-end takes crlf, cr or lf";
        }
    } else if (name == "idle") {
        int seconds = 0;
        // from_chars takes neither leading blanks nor a plus sign and stops at the first character
        // that is no digit. "10s" yields 10 with end before the "s", hence the comparison of end;
        // a number too big for int shows in status, and "-5" fails the lower bound.
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (status != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > idle_max_s) {
            return "--idle takes a number of seconds from 1 to 86400";
        }
        options.idle_s = seconds;
    } else if (name == "offer") {
        // The list replaces the default of all three, so it starts from none: "lismet,QTH" ends as
        // false, true, true.
        options.offered = {false, false, false};
        while (!value.empty()) {
            const auto comma = value.find(',');
            // Without a comma, find gives npos and substr takes all that remains.
            const auto tool = tool_of(value.substr(0, comma));
            if (!tool) {
                return "--offer takes a list of torven, lismet and qth, separated by commas";
            }
            // The numeric value of Tool is the index into offered, so the order of its enumerators
            // matters to whoever reads the array. A name given twice just sets the same flag
            // again.
            options.offered[static_cast<std::size_t>(*tool)] = true;
            value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        }
    }
    return {};
}

} // namespace

ParsedOptions parse_options(std::span<const std::string_view> args)
{
    // The emptiness test has to come first, as args[0] needs a word to be there.
    if (!args.empty() && (args[0] == "--help" || args[0] == "--version")) {
        return {std::nullopt, {}, args[0] == "--help" ? Asked::help : Asked::version};
    }
    if (args.empty()) {
        return {std::nullopt, "no mode given: session, request, run or agw"};
    }
    const auto mode = mode_of(args[0]);
    if (!mode) {
        return {std::nullopt, "unknown mode " + std::string(args[0]) + ": session, request, run or agw"};
    }
    Options options;
    options.mode = *mode;
    std::size_t next = 1;
    // After the loop, next is the index of the first word that is no option, or args.size(). A
    // word with a single dash ends the loop too.
    for (; next < args.size() && args[next].starts_with("--"); ++next) {
        const std::string_view word = args[next].substr(2);
        // A bare "--" ends the options and is itself skipped, so PROGRAM is the word after it.
        if (word.empty()) {
            ++next;
            break;
        }
        std::string_view name = word;
        std::string_view value;
        const auto equals = word.find('=');
        // Only the first equals sign splits: "--info=a=b" sets info to "a=b".
        if (equals != std::string_view::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        // Answered at once, without reading the words that follow, though an error in an earlier
        // option has already won. With a value, as in "--help=me", the word falls through and is
        // refused as unknown.
        if ((name == "help" || name == "version") && equals == std::string_view::npos) {
            return {std::nullopt, {}, name == "help" ? Asked::help : Asked::version};
        }
        // In agw mode its own options come first: a name known to both tables is set in
        // options.agw and leaves the common field alone.
        const bool agw_own = options.mode == Mode::agw && is_agw_option(name);
        // Named as unknown before a value is looked for: the word after it may be anything.
        if (!agw_own && !is_option(name)) {
            return {std::nullopt, "unknown option --" + std::string(name)};
        }
        // The next word is taken whatever it looks like, so "--call --idle" makes the call
        // "--idle". An equals sign, even with nothing after it, keeps the next word from being
        // used.
        if (equals == std::string_view::npos && next + 1 < args.size()) {
            value = args[++next];
        }
        auto error = agw_own ? set_agw_option(options.agw, name, value) : set_option(options, name, value);
        if (!error.empty()) {
            return {std::nullopt, error};
        }
        // Reached only once set_option has accepted the value, so no refused value is passed on.
        if (options.mode == Mode::agw && !agw_own) {
            pass_to_sessions(options.agw, name, value);
        }
    }
    if (options.mode == Mode::session || options.mode == Mode::agw) {
        if (next < args.size()) {
            return {std::nullopt, std::string(args[0]) + " takes no PROGRAM: " + std::string(args[next])};
        }
        // Can be told only after the loop, since --call may stand anywhere among the options.
        if (options.mode == Mode::agw && options.agw.calls.empty()) {
            return {std::nullopt, "agw needs at least one --call CALL[-SSID]"};
        }
        return {options, {}};
    }
    if (next >= args.size()) {
        return {std::nullopt, "no PROGRAM given: torven, lismet or qth"};
    }
    const auto tool = tool_of(args[next]);
    if (!tool) {
        return {std::nullopt, "PROGRAM must be torven, lismet or qth, not " + std::string(args[next])};
    }
    options.program = *tool;
    // Counts from the word after PROGRAM; when PROGRAM is last the range is empty. The words are
    // copied into strings, so the arguments do not depend on the caller's views.
    options.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
    return {options, {}};
}

} // namespace stationhost
