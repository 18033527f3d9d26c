/*
 * Turns a received line into a Command and writes the help for the same commands. parse_command
 * refuses overlong lines, lets parse_text find the command word through kind_of, and then refuses
 * control characters. take_cut_line runs waiting lines through that same parser, so a cut is
 * recognised there by the same rules. Help topics go through kind_of too, which lets them be
 * shortened like the commands. CommandKind links the two tables, so aliases share one help line.
 */
#include "stationhost/commands.h"

#include "platform/dos_rules.h"

#include <array>

namespace stationhost {
namespace {

using platform::dos::trimmed;

struct CommandName {
    std::string_view name; ///< in full, upper case
    std::size_t shortest;  ///< the length of its capitalised part
    CommandKind kind;
};

// With these shortest lengths no word fits two entries: "R" can only be READ because RUN needs
// three letters, and "DIS" fits neither DIRECTORY nor the four letters DISCONNECT asks for. A new
// entry should keep this up, since the first match wins.
constexpr std::array<CommandName, 12> command_names{{
    {"RUN", 3, CommandKind::run},
    {"DIRECTORY", 3, CommandKind::directory},
    {"CATALOG", 3, CommandKind::directory},
    {"READ", 1, CommandKind::read},
    {"CUT", 3, CommandKind::cut},
    {"ABORT", 5, CommandKind::cut},
    {"HELP", 1, CommandKind::help},
    {"INFO", 1, CommandKind::info},
    {"VERSION", 3, CommandKind::version},
    {"ECHO", 1, CommandKind::echo},
    {"QUIT", 1, CommandKind::quit},
    {"DISCONNECT", 4, CommandKind::quit},
}};

// One help line per command, in the order of the list; the tools' lines only where offered.
struct HelpLine {
    CommandKind kind;
    std::optional<Tool> tool;
    const char* text;
};

constexpr std::array<HelpLine, 11> help_lines{{
    {CommandKind::run, Tool::torven, "//RUN TORVEN <name>     send a file of the offer as 7PLUS parts\n"},
    {CommandKind::run, Tool::lismet, "//RUN LISMET <pattern>  list the files of the offer that match\n"},
    {CommandKind::run, Tool::qth, "//RUN QTH <places>      locators, distance and courses\n"},
    {CommandKind::directory, Tool::lismet, "//DIRectory [pattern]   list the files of the offer (also //CATalog)\n"},
    {CommandKind::read, std::nullopt, "//Read <part>           send that part alone, e.g. //Read TEST.P02\n"},
    {CommandKind::cut, std::nullopt, "//CUT                   stop the transfer under way (also //ABORT)\n"},
    {CommandKind::help, std::nullopt, "//Help [command]        this list, or one command's use (also ?)\n"},
    {CommandKind::info, std::nullopt, "//Info                  about this station\n"},
    {CommandKind::version, std::nullopt, "//VERsion               the version of this host\n"},
    {CommandKind::echo, std::nullopt, "//Echo <text>           send the text back\n"},
    {CommandKind::quit, std::nullopt, "//Quit                  end the session (also //DISConnect)\n"},
}};

constexpr const char* help_heading =
    "Commands: start a line with //, end it with CR; the capitals are the shortest form.\n";

std::optional<CommandKind> kind_of(std::string_view word)
{
    const std::string upper = platform::dos::upper_ascii(word);
    for (const auto& command : command_names) {
        // The typed word must be a prefix of the full name, so "READS" fails although it starts
        // with a command. An empty word fails on length.
        if (upper.size() >= command.shortest && command.name.starts_with(upper)) {
            return command.kind;
        }
    }
    return std::nullopt;
}

// The command a line of printable text asks for.
Command parse_text(std::string_view line)
{
    const std::string_view text = trimmed(line);
    if (text.empty()) {
        return {CommandKind::empty, std::nullopt, {}};
    }
    if (text.starts_with('?')) {
        return {CommandKind::help, std::nullopt, std::string(trimmed(text.substr(1)))};
    }
    // This looks at the untrimmed line, so " //Q" is unknown, while a question mark may follow
    // spaces.
    if (!line.starts_with("//")) {
        return {};
    }
    const std::string_view rest = text.substr(2);
    const auto space = rest.find(' ');
    // Without a space, the npos count takes the whole rest. "//" alone, or a space right after it,
    // gives an empty word and so an unknown command.
    const auto kind = kind_of(rest.substr(0, space));
    if (!kind) {
        return {};
    }
    Command command{*kind, std::nullopt, {}};
    std::string_view argument = space == std::string_view::npos ? std::string_view() : trimmed(rest.substr(space));
    // "torven  my file.txt" splits at 6 into the tool and "my file.txt". A word that names no tool
    // still gives a run command, with tool left empty for the caller to handle.
    if (*kind == CommandKind::run) {
        const auto tool_end = argument.find(' ');
        command.tool = tool_of(argument.substr(0, tool_end));
        argument = tool_end == std::string_view::npos ? std::string_view() : trimmed(argument.substr(tool_end));
    }
    // Copies the view into the Command's own string, so the result doesn't depend on the line
    // staying alive.
    command.argument = argument;
    return command;
}

} // namespace

Command parse_command(const Line& line)
{
    // Tested before parsing, so an overlong line is refused whatever command it starts with, echo
    // and cut included.
    if (line.overlong) {
        return {CommandKind::refused_long, std::nullopt, {}};
    }
    // Parsing has to come before the control character test, because the exception depends on the
    // command found.
    Command command = parse_text(line.text);
    // Only //Echo takes control characters: it sends them back as '?'.
    if (command.kind != CommandKind::echo && platform::dos::has_control_char(line.text)) {
        return {CommandKind::refused_control, std::nullopt, {}};
    }
    return command;
}

bool take_cut_line(LineReader& reader)
{
    for (auto line = reader.complete.begin(); line != reader.complete.end(); ++line) {
        if (parse_command(*line).kind == CommandKind::cut) {
            // Erasing invalidates the iterators, so the loop ends here. One call takes one line,
            // and a later cut stays waiting.
            reader.complete.erase(line);
            return true;
        }
    }
    return false;
}

std::string help_text(const std::array<bool, tool_count>& offered, std::string_view topic)
{
    std::optional<CommandKind> wanted;
    std::optional<Tool> wanted_tool;
    if (!topic.empty()) {
        std::string_view word = topic.starts_with("//") ? topic.substr(2) : topic;
        const auto space = word.find(' ');
        wanted = kind_of(word.substr(0, space));
        if (!wanted) {
            return {};
        }
        // Only a run topic is narrowed by its second word: "RUN qth" gives one line. If that word
        // names no tool, wanted_tool stays empty and the lines of all offered tools appear.
        if (*wanted == CommandKind::run && space != std::string_view::npos) {
            wanted_tool = tool_of(trimmed(word.substr(space)));
        }
    }
    std::string text = wanted ? "" : help_heading;
    for (const auto& line : help_lines) {
        // The enum value of a tool is its index in offered. A topic whose tool isn't offered
        // matches no shown line, so the result is empty, just as for an unknown word.
        const bool shown = !line.tool || offered[static_cast<std::size_t>(*line.tool)];
        const bool asked = !wanted || (*wanted == line.kind && (!wanted_tool || wanted_tool == line.tool));
        if (shown && asked) {
            text += line.text;
        }
    }
    return text;
}

} // namespace stationhost
