#include "stationhost/session.h"

#include "stationhost/commands.h"
#include "stationhost/line_reader.h"
#include "stationhost/log_record.h"
#include "stationhost/offered_part.h"
#include "stationhost/relay.h"

#include "sevenplus_format/part_names.h"

#include "platform/dos_rules.h"
#include "platform/path.h"
#include "platform/text_out.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>

namespace stationhost {
namespace {

using platform::dos::printable;

using Clock = std::chrono::steady_clock;

// The third of qth's trailing arguments, after the remote's call and the station's.
constexpr const char* qth_trailing_word = "REMOTE";
// What qth is given for the remote's call when the caller did not pass it.
constexpr const char* unknown_call = "-";

struct Session {
    const Options& options;
    const Settings& settings;
    const Services& services;
    HostPaths hidden; ///< the host's directories, kept from the remote
    LineReader& reader;
    Transfer transfer;
    Clock::time_point idle_deadline;
    bool over = false;    ///< the session ends after this command
    bool stalled = false; ///< the link took nothing for the stall limit: it is not waited for again
};

// The outcome of one command, for its log line.
struct Served {
    TransferResult transfer;
    int exit_code = -1;
};

std::string upper_name(Tool tool)
{
    return platform::dos::upper_ascii(tool_names[static_cast<std::size_t>(tool)]);
}

void note_end(Session& session, const TransferResult& result)
{
    if (result.end != TransferEnd::done && result.end != TransferEnd::cut) {
        session.over = true;
    }
    session.stalled = session.stalled || result.end == TransferEnd::stalled;
}

// The end of the link: what was sent may still reach the remote within the stall limit,
// unless the link has shown that it takes nothing.
void finish_link(Session& session)
{
    session.services.link.finish(session.stalled ? 0 : session.transfer.stall_ms);
}

void send_text(Session& session, Served& served, const std::string& text)
{
    if (session.over) {
        return;
    }
    TransferResult sent;
    send_bytes(session.transfer, convert_line_ends(text, session.options.line_end), false, sent);
    served.transfer.bytes += sent.bytes;
    note_end(session, sent);
}

// A line left open (torven's hint to the lister has no line end, a transfer cut in a long
// line) is ended, so that what comes next does not run on behind it.
void end_open_line(Session& session, Served& served)
{
    if (session.transfer.mid_line) {
        send_text(session, served, "\n");
    }
}

// Sends a host message (formatted with "\n" line ends) on a line of its own, adding to `served`.
void say(Session& session, Served& served, const char* format, ...) __attribute__((format(printf, 3, 4)));

void say(Session& session, Served& served, const char* format, ...)
{
    platform::StringSink text;
    std::va_list values;
    va_start(values, format);
    platform::print_text_list(text, format, values);
    va_end(values);
    end_open_line(session, served);
    send_text(session, served, text.text);
}

void log_line(Session& session, const std::string& line)
{
    session.services.log.write_line(line);
}

void log_command(Session& session, std::string_view command, const Served& served, Clock::time_point start)
{
    if (served.transfer.dropped_lines > 0) {
        log_line(session, std::to_string(served.transfer.dropped_lines) + " lines typed during the transfer dropped");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    log_line(session, command_record({session.options.remote, command, served.exit_code, served.transfer.parts,
                                      served.transfer.bytes, seconds}));
}

std::vector<std::string> program_environment(const Session& session)
{
    // The programs run in the session directory: SERVOUTDIR names it by no path that could be
    // swapped under them.
    std::vector<std::string> environment{"SERVINDIR=" + session.settings.offer_dir, "SERVOUTDIR=."};
    if (session.options.qth) {
        environment.push_back("QTH=" + *session.options.qth);
    }
    environment.push_back(std::string("PATH=") + program_search_path);
    environment.push_back("LC_ALL=C");
    return environment;
}

// The words of a qth request, then the host's three trailing arguments, which qth never reads.
std::vector<std::string> qth_arguments(const Session& session, std::vector<std::string> words)
{
    words.push_back(session.options.remote.empty() ? unknown_call : session.options.remote);
    words.push_back(session.options.call);
    words.push_back(qth_trailing_word);
    return words;
}

std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        const auto end = text.find(' ');
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return words;
}

// A program's output on its way to the remote as it comes, and its errors to the log.
struct RelayedOutput final : platform::ProgramOutput {
    RelayedOutput(Session& session, Relay& relay, std::string name)
        : session(session), relay(relay), name(std::move(name))
    {}

    platform::Taking take_output(std::string_view bytes) override
    {
        relay_bytes(relay, bytes);
        switch (relay.result.end) {
        case TransferEnd::done:
            return platform::Taking::more;
        case TransferEnd::cut:
            return platform::Taking::drop_rest;
        case TransferEnd::gone:
        case TransferEnd::stalled:
        case TransferEnd::stopped:
            break;
        }
        return platform::Taking::end_now;
    }
    void take_error_line(std::string_view line) override { log_line(session, name + ": " + log_escaped(line)); }

    Session& session;
    Relay& relay;
    std::string name;
};

std::string program_path(const Session& session, Tool tool)
{
    return platform::join_path(session.settings.programs_dir, tool_names[static_cast<std::size_t>(tool)]);
}

// Runs a program of the session in the session directory, handing its output to `output`.
// What one that failed left (parts of a request the disk could not hold) is not sent later by
// //Read: it is removed once `output_done` has seen the end of the output.
platform::Result<platform::ProgramOutcome> run_program(Session& session, Tool tool, std::vector<std::string> arguments,
                                                       platform::ProgramOutput& output,
                                                       const std::function<void()>& output_done)
{
    const platform::ProgramCall call{program_path(session, tool), std::move(arguments), program_environment(session),
                                     program_time_limit_s, true};
    session.services.space.note_files();
    auto ran = session.services.programs.run(call, output);
    output_done();
    if (!ran || ran->end != platform::ProgramEnd::exited || ran->exit_code != 0) {
        session.services.space.remove_new_files();
    }
    if (!ran) {
        log_line(session, "cannot start " + call.path + ": " + ran.error().reason);
    }
    return ran;
}

Served run_tool(Session& session, Tool tool, std::vector<std::string> arguments)
{
    const std::string name(tool_names[static_cast<std::size_t>(tool)]);
    Relay relay(session.transfer, session.services.space);
    // The remote sees the names of the files without the host's directories; the log, the
    // program's whole line.
    relay.hidden = session.hidden;
    relay.hid = [&session, &name](std::string_view line) {
        log_line(session, name + " printed: " + log_escaped(line));
    };
    RelayedOutput output(session, relay, name);
    const auto ran = run_program(session, tool, std::move(arguments), output, [&relay] { end_relay(relay); });
    Served served;
    served.exit_code = ran ? ran->exit_code : -1;
    served.transfer = relay.result;
    note_end(session, served.transfer);
    if (!ran) {
        say(session, served, "*** Sorry, %s cannot be started now.\n", upper_name(tool).c_str());
        return served;
    }
    const auto& outcome = *ran;
    switch (outcome.end) {
    case platform::ProgramEnd::stopped:
        session.over = true;
        return served;
    case platform::ProgramEnd::exited:
    case platform::ProgramEnd::signalled:
    case platform::ProgramEnd::over_time:
    case platform::ProgramEnd::ended_by_host:
        break;
    }
    if (session.options.mode == Mode::session) {
        end_open_line(session, served);
    }
    if (outcome.end == platform::ProgramEnd::over_time && served.transfer.end == TransferEnd::done) {
        say(session, served, "*** %s ran longer than %d s and was ended.\n", upper_name(tool).c_str(),
            program_time_limit_s);
    }
    if (served.transfer.end == TransferEnd::cut) {
        say(session, served, "*** Transfer cut.\n");
    }
    return served;
}

// torven and lismet take the request as one argument, qth its words and the trailing three.
Served run_request(Session& session, Tool tool, std::vector<std::string> fixed, std::string_view request)
{
    if (tool == Tool::qth) {
        for (auto& word : words_of(request)) {
            fixed.push_back(std::move(word));
        }
        return run_tool(session, tool, qth_arguments(session, std::move(fixed)));
    }
    if (!request.empty()) {
        fixed.emplace_back(request);
    }
    return run_tool(session, tool, std::move(fixed));
}

bool offered(const Session& session, Tool tool)
{
    return session.options.offered[static_cast<std::size_t>(tool)];
}

// Has torven make the parts of the one offered file whose base is `short_name`, for the
// //Read of `name`, adding the run to `served`. False when the //Read ends here: several files
// share the base (the remote is told so), or a stop signal came.
bool make_parts(Session& session, Served& served, const std::string& short_name, std::string_view name)
{
    const auto files = offered_files_named(session.services.directories, session.settings.offer_dir, short_name);
    if (!files) {
        log_line(session, "offer directory " + session.settings.offer_dir + " cannot be read: " + files.error().reason);
        return true;
    }
    if (files->size() > 1) {
        say(session, served, "*** %s: more than one file is named %s; //RUN TORVEN the file you want first\n",
            printable(platform::dos::upper_ascii(name)).c_str(),
            printable(platform::dos::upper_ascii(short_name)).c_str());
        return false;
    }
    if (files->empty()) {
        return true;
    }
    LoggedOutput output(session.services.log, std::string(tool_names[static_cast<std::size_t>(Tool::torven)]));
    const auto ran =
        run_program(session, Tool::torven, {files->front().dos_name}, output, [&output] { output.end_line(); });
    served.exit_code = ran ? ran->exit_code : -1;
    if (ran && ran->end == platform::ProgramEnd::stopped) {
        session.over = true;
        return false;
    }
    return true;
}

// //Read: the part from the session directory, alone. One the session does not hold is made
// first, when torven is offered, from the offered file it belongs to: a remote that found it
// damaged in the capture of an earlier session asks for it on the next connection.
Served serve_read(Session& session, const std::string& name)
{
    Served served;
    if (offered(session, Tool::torven)) {
        const auto short_name = short_name_to_make(session.services.space, name);
        if (short_name && !make_parts(session, served, *short_name, name)) {
            return served;
        }
    }
    served.transfer =
        relay_output(session.transfer, session.services.space, sevenplus::format::read_command(name), false);
    note_end(session, served.transfer);
    if (served.transfer.end == TransferEnd::cut) {
        say(session, served, "*** Transfer cut.\n");
    }
    return served;
}

void refuse(Session& session, Served& served, CommandKind kind)
{
    if (kind == CommandKind::refused_long) {
        say(session, served, "*** Line refused: longer than %zu bytes.\n", line_length_max);
    } else {
        say(session, served, "*** Line refused: it holds a control character.\n");
    }
}

Served serve_command(Session& session, const Command& command)
{
    Served served;
    switch (command.kind) {
    case CommandKind::empty:
        break;
    case CommandKind::refused_long:
    case CommandKind::refused_control:
        refuse(session, served, command.kind);
        break;
    case CommandKind::unknown:
        say(session, served, "*** Unknown command; //Help lists the commands.\n");
        break;
    case CommandKind::run:
        if (!command.tool || !offered(session, *command.tool)) {
            say(session, served, "*** No such program here; //Help lists the commands.\n");
            break;
        }
        served = run_request(session, *command.tool, {}, command.argument);
        break;
    case CommandKind::directory:
        if (!offered(session, Tool::lismet)) {
            say(session, served, "*** No directory listing here; //Help lists the commands.\n");
            break;
        }
        served = run_request(session, Tool::lismet, {}, command.argument.empty() ? "*.*" : command.argument);
        break;
    case CommandKind::read:
        served = serve_read(session, command.argument);
        break;
    case CommandKind::cut:
        say(session, served, "*** No transfer to cut.\n");
        break;
    case CommandKind::help: {
        const std::string text = help_text(session.options.offered, command.argument);
        if (text.empty()) {
            say(session, served, "*** No such command; //Help lists the commands.\n");
        } else {
            say(session, served, "%s", text.c_str());
        }
        break;
    }
    case CommandKind::info:
        // The operator's text in whatever line ends it has, converted like a program's output;
        // a last line without an end is ended, so the next answer starts a line of its own.
        if (session.settings.info_text) {
            end_open_line(session, served);
            send_text(session, served, *session.settings.info_text);
            end_open_line(session, served);
        } else {
            say(session, served, "*** No station information here.\n");
        }
        break;
    case CommandKind::version:
        say(session, served, "station-host %s\n", session.settings.version.c_str());
        break;
    case CommandKind::echo:
        say(session, served, "%s\n", printable(command.argument).c_str());
        break;
    case CommandKind::quit:
        say(session, served, "73 de %s, goodbye.\n", session.options.call.c_str());
        session.over = true;
        break;
    }
    return served;
}

enum class Wait { line, idle, closed, stopped };

// The next line of the remote; at the end of its input, a line without its end counts. Bytes
// that make no line do not hold off the idle limit; output still going out to the remote does:
// the limit counts from the last command, or from the last of its output that the link took,
// whichever is later, so a slow link that still carries the answer is not taken for silence.
Wait next_line(Session& session, Line& line)
{
    for (;;) {
        if (auto taken = take_line(session.reader)) {
            line = std::move(*taken);
            return Wait::line;
        }
        const auto idle = std::chrono::seconds(session.options.idle_s);
        const auto deadline = std::max(session.idle_deadline, session.services.link.last_taken() + idle);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Wait::idle;
        }
        std::string bytes;
        switch (session.services.link.receive(bytes, static_cast<int>(left.count()))) {
        case platform::LinkStatus::done:
        case platform::LinkStatus::input:
            feed(session.reader, bytes);
            continue;
        case platform::LinkStatus::timeout:
            continue;
        case platform::LinkStatus::closed:
            finish(session.reader);
            if (auto taken = take_line(session.reader)) {
                line = std::move(*taken);
                return Wait::line;
            }
            return Wait::closed;
        case platform::LinkStatus::stopped:
            return Wait::stopped;
        }
    }
}

void restart_idle(Session& session)
{
    session.idle_deadline = Clock::now() + std::chrono::seconds(session.options.idle_s);
}

void say_idle(Session& session)
{
    Served served;
    say(session, served, "*** No input for %d s: session ended.\n", session.options.idle_s);
    log_line(session, "idle for " + std::to_string(session.options.idle_s) + " s: session ended");
}

void serve_session(Session& session)
{
    Served greeting;
    say(session, greeting, "%s station host: //Help lists the commands.\n", session.options.call.c_str());
    while (!session.over) {
        Line line;
        const Wait wait = next_line(session, line);
        if (wait == Wait::idle) {
            say_idle(session);
        }
        if (wait != Wait::line) {
            return;
        }
        const auto start = Clock::now();
        const Command command = parse_command(line);
        const Served served = serve_command(session, command);
        if (command.kind != CommandKind::empty) {
            log_command(session, line.text, served, start);
        }
        restart_idle(session);
    }
}

// A request line or a node's argument that may not run: refused with one line; false then.
bool acceptable(Session& session, const Line& line)
{
    if (!line.overlong && !platform::dos::has_control_char(line.text)) {
        return true;
    }
    const auto start = Clock::now();
    Served served;
    refuse(session, served, line.overlong ? CommandKind::refused_long : CommandKind::refused_control);
    log_command(session, line.text, served, start);
    return false;
}

void serve_request(Session& session)
{
    Line line;
    const Wait wait = next_line(session, line);
    if (wait == Wait::idle) {
        say_idle(session);
    }
    // A remote that closes without a line gets what an empty line gets: the program's usage.
    if (wait == Wait::idle || wait == Wait::stopped || !acceptable(session, line)) {
        return;
    }
    const auto start = Clock::now();
    const Served served = run_request(session, session.options.program, session.options.arguments, line.text);
    log_command(session, std::string(tool_names[static_cast<std::size_t>(session.options.program)]) + " " + line.text,
                served, start);
}

// A node passes the user's words as arguments; an empty one counts as none.
void serve_run(Session& session)
{
    std::vector<std::string> arguments;
    std::string shown(tool_names[static_cast<std::size_t>(session.options.program)]);
    for (const auto& argument : session.options.arguments) {
        const Line line{argument.substr(0, line_length_max), argument.size() > line_length_max};
        if (!acceptable(session, line)) {
            return;
        }
        if (!argument.empty()) {
            arguments.push_back(argument);
            shown += " " + argument;
        }
    }
    const auto start = Clock::now();
    const Served served = session.options.program == Tool::qth
                              ? run_tool(session, Tool::qth, qth_arguments(session, std::move(arguments)))
                              : run_tool(session, session.options.program, std::move(arguments));
    log_command(session, shown, served, start);
}

// The whole fault goes to the log; the remote sees one line without host paths.
int operator_fault(Session& session, const std::string& fault)
{
    log_line(session, fault);
    Served served;
    say(session, served, "*** Sorry, this station cannot serve files now.\n");
    finish_link(session);
    return 1;
}

} // namespace

int serve(const Options& options, const Settings& settings, const Services& services)
{
    LineReader reader;
    Session session{options, settings, services,
                    {},      reader,   Transfer{services.link, reader, options.line_end, options.idle_s * 1000},
                    {}};
    restart_idle(session);
    const auto offer = services.space.check_readable(settings.offer_dir);
    if (!offer) {
        return operator_fault(session,
                              "offer directory " + settings.offer_dir + " cannot be read: " + offer.error().reason);
    }
    const auto created = services.space.create(settings.output_dir);
    if (!created && created.error().kind == platform::ErrorKind::unsafe) {
        return operator_fault(session, "refused: SERVOUTDIR " + settings.output_dir + ": " + created.error().reason);
    }
    if (!created) {
        return operator_fault(session, "cannot make a session directory under " + settings.output_dir + ": "
                                           + created.error().reason);
    }
    for (const auto& swept : created->swept) {
        log_line(session, "removed the directory of an ended session: " + swept);
    }
    session.hidden = host_paths(
        {settings.offer_dir, settings.output_dir, created->path, created->programs_path, settings.programs_dir, "."});
    switch (options.mode) {
    case Mode::session:
        serve_session(session);
        break;
    case Mode::request:
        serve_request(session);
        break;
    case Mode::run:
        serve_run(session);
        break;
    case Mode::agw: // serve_agw starts a session for each connection; none is served here
        break;
    }
    services.space.remove();
    finish_link(session);
    return 0;
}

} // namespace stationhost
